// An update of the sample company by the real installer: the previous version installed from its
// CD, then updated from the current version's CD. Its tables must be exactly those that the
// migration alone (qarotool migrate on the same sample) gives, as an independent reader
// (python3-dbf) sees them.
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// Every table below a directory (the migration's working directory left out) as python3-dbf reads
// it: the field definitions, then each record with its deletion mark.
const char* kDumpTables = R"PY(
import dbf, os, shutil, sys, tempfile
root = sys.argv[1]
scratch = tempfile.mkdtemp()
for dirpath, dirs, files in sorted(os.walk(root)):
    dirs.sort()
    rel = os.path.relpath(dirpath, root)
    if rel.upper().startswith('MODYFIK'):
        continue
    for f in sorted(files):
        if not f.upper().endswith(('.DBF', '.DBN', '.DBP')):
            continue
        path = os.path.join(dirpath, f)
        if not f.upper().endswith('.DBF'):
            # The reader takes tables by their .dbf name only.
            shutil.copy(path, os.path.join(scratch, 'T.dbf'))
            path = os.path.join(scratch, 'T.dbf')
        t = dbf.Table(path, dbf_type='clp', codepage='cp437')
        t.open(dbf.READ_ONLY)
        print('==', os.path.normpath(os.path.join(rel, f)).upper())
        print(' ', t.structure())
        for r in t:
            print(' ', '*' if dbf.is_deleted(r) else ' ', [repr(v) for v in r])
        t.close()
)PY";

std::string dump_tables(Machine& m, const std::string& host_dir) {
    write_file(m.root() + "/dump.py", kDumpTables);
    std::string out;
    FILE* p = popen(("/usr/bin/python3 " + m.root() + "/dump.py " + host_dir + " 2>&1").c_str(), "r");
    if (!p) return "popen failed";
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (rc != 0) out += "\nEXIT " + std::to_string(rc);
    return out;
}

// The tables of `dump` whose names appear in `reference`, in the same form.
std::string only_tables_of(const std::string& dump, const std::string& reference) {
    std::string out;
    bool keep = false;
    std::size_t at = 0;
    while (at < dump.size()) {
        std::size_t end = dump.find('\n', at);
        if (end == std::string::npos) end = dump.size();
        std::string line = dump.substr(at, end - at);
        if (line.rfind("== ", 0) == 0) keep = reference.find(line + "\n") != std::string::npos;
        if (keep) out += line + "\n";
        at = end + 1;
    }
    return out;
}

std::vector<std::string> enters(int n) { return std::vector<std::string>(static_cast<std::size_t>(n), "ENTER"); }

class UpdateTest : public ::testing::Test {
protected:
    // The previous version installed from its CD into C:\QARO, the current version's CD in D:.
    void install_previous_version() { ASSERT_EQ(m.install_previous_version(), ""); }
    // The same sample migrated by qarotool migrate in C:\REF, with the same answers.
    std::string reference_tables(const std::vector<std::string>& keys) {
        auto r = m.sample_system("REF");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        r = m.migrate("REF", keys);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return dump_tables(m, m.c("REF"));
    }
    Machine m;
};

TEST_F(UpdateTest, UnattendedUpdateMigratesTheCompanyAsTheMigrationAloneDoes) {
    ASSERT_EQ(m.install_previous_version(), "");
    const std::string before = dump_tables(m, m.c("QARO"));
    auto r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, enters(40));
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    EXPECT_NE(r.output.find("completed"), std::string::npos) << r.output;
    EXPECT_FALSE(fsys::exists(m.c("QARO/MODYFIK")));
    const std::string after = dump_tables(m, m.c("QARO"));
    ASSERT_EQ(after.find("EXIT"), std::string::npos) << after;
    EXPECT_TRUE(before != after) << "the update changed no table";

    const std::string reference = reference_tables(enters(40));
    ASSERT_EQ(reference.find("EXIT"), std::string::npos) << reference;
    EXPECT_EQ(only_tables_of(after, reference), reference);
}

TEST_F(UpdateTest, InteractiveUpdateAsksTheRetentionPeriodAndMigratesAsTheMigrationAloneDoes) {
    ASSERT_EQ(m.install_previous_version(), "");
    const std::vector<std::string> keys = {
        "# Latin 2, licence", "UP", "ENTER", "ENTER", "\"T\"",
        "# the installed system's directory, the backup warning", "CTRL-Y", "\"C:\\QARO\"", "ENTER", "\"T\"",
        "# modules: Place marked, confirmed", "ENTER", "CTRL-W",
        "# conditions, install, no network", "ENTER", "ENTER", "\"N\"",
        "# the archive kept ten years", "DOWN", "ENTER",
        "# closing box", "ENTER"};
    auto r = m.install({}, keys);
    ASSERT_EQ(r.exit_code, 1) << r.output << m.screens();
    const std::string screens = m.screens();
    for (const char* text : {"KONIECZNE JEST WYKONANIE JEGO KOPII ZAPASOWEJ !", "Czas przechowywania danych:",
                             "w archiwum przez okres 36 miesięcy.", "została zakończona."})
        EXPECT_NE(screens.find(text), std::string::npos) << text;
    const std::string after = dump_tables(m, m.c("QARO"));
    ASSERT_EQ(after.find("EXIT"), std::string::npos) << after;
    // Ten years of four-byte months.
    EXPECT_NE(after.find("'wartosci C(480)'"), std::string::npos);

    const std::string reference = reference_tables({"DOWN", "ENTER", "ENTER", "ENTER", "ENTER"});
    ASSERT_EQ(reference.find("EXIT"), std::string::npos) << reference;
    EXPECT_EQ(only_tables_of(after, reference), reference);
}

}  // namespace
}  // namespace qaro::scenario
