// qarotool migrate on altered copies of the sample system: where the migration looks for a table.
// A path list that cannot be read and a rebuilt catalog that cannot be written stop it before
// anything is written; a record marked deleted in the path list shifts no path code; a code
// without a record and a name or directory outside the system directory are warned of and their
// tables left alone, never looked for or made in the system directory or outside it. The system
// is altered and read back with an independent DBF library (python3-dbf).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

#include "scenario.h"
#include "snapshot_tree.h"

namespace qaro::scenario {
namespace {

// edit.py SYSDIR CODE: runs CODE with table(rel) (a table of the system opened for writing),
// done(t) (closes it and puts it back; the library wants the extension .dbf, so a catalog or
// fragment is edited as a copy) and contracts_table(path, rows) (a new contracts table).
const char* const kEdit = R"(
import dbf, os, shutil, sys, tempfile
SYS = sys.argv[1]
scratch = tempfile.mkdtemp()
def table(rel):
    path = os.path.join(SYS, rel)
    name = path if path.lower().endswith('.dbf') else os.path.join(scratch, os.path.basename(path) + '.dbf')
    if name != path: shutil.copy(path, name)
    t = dbf.Table(name, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_WRITE)
    t.back = (name, path)
    return t
def done(t):
    t.close()
    if t.back[0] != t.back[1]: shutil.copy(t.back[0], t.back[1])
def contracts_table(path, rows):
    # NR_PRAC C 5, NAZWA C 20, values stored as given (the library would drop leading blanks).
    import struct
    head = struct.pack('<BBBBIHH20x', 3, 126, 12, 11, len(rows), 32 + 2 * 32 + 1, 1 + 5 + 20)
    fields = b''.join(struct.pack('<11sc4xB15x', n, b'C', w) for n, w in ((b'NR_PRAC', 5), (b'NAZWA', 20)))
    body = b''.join(b' ' + nr.encode().ljust(5) + nazwa.encode().ljust(20) for nr, nazwa in rows)
    open(path, 'wb').write(head + fields + b'\r' + body + b'\x1a')
exec(sys.argv[2])
shutil.rmtree(scratch)
)";

// dump.py DIR [SKIP...]: every table (*.DBF, *.dbn, *.dbp) under DIR except the installer's own
// directories and the files named in SKIP, in path order: "# path records", its fields, one line
// per record ("*" for one marked deleted) with the values joined by "|".
const char* const kDump = R"(
import dbf, os, shutil, sys, tempfile
root, skip = sys.argv[1], set(sys.argv[2:])
scratch = tempfile.mkdtemp()
found = []
for d, dirs, files in os.walk(root):
    dirs[:] = sorted(x for x in dirs if not (d == root and x.upper() in ('_VOR_KOP', 'MODYFIK')))
    for f in files:
        rel = os.path.relpath(os.path.join(d, f), root)
        if f.lower().rsplit('.', 1)[-1] in ('dbf', 'dbn', 'dbp') and rel not in skip: found.append(rel)
for rel in sorted(found):
    path = os.path.join(root, rel)
    name = path if path.lower().endswith('.dbf') else os.path.join(scratch, os.path.basename(path) + '.dbf')
    if name != path: shutil.copy(path, name)
    t = dbf.Table(name, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', rel, len(t))
    print(' ' + '; '.join(t.structure()))
    for r in t:
        print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(str(r[f]).rstrip() for f in t.field_names))
    t.close()
shutil.rmtree(scratch)
)";

// The tables of the system directory itself after a migration of the sample (KEDUBXML, which the
// catalog does not list, is shipped into it).
const char* const kRootTables = "KEDUBXML.DBF KOLOR.DBF OPIS.DBF PRZEDS.DBF SKARBOWY.DBF SLOWNIK.DBF ZAKLAD.DBF ZAKLAD_S.DBF";

std::string command_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return "cannot run: " + cmd;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "\nEXIT FAILURE";
    return out;
}

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The problems qarotool migrate printed on standard error, one line each.
std::size_t problems(const std::string& output) {
    return count(output, "qarotool migrate: warning: ") + count(output, "qarotool migrate: stopped: ");
}

class MigrationPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        write_file(m.root() + "/edit.py", kEdit);
        write_file(m.root() + "/dump.py", kDump);
        sample(m);
    }

    static void sample(Machine& on) {
        fsys::remove_all(on.c("QARO"));
        auto r = on.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    // Alters the sample system with python3-dbf (see kEdit).
    void edit(const std::string& code) {
        const std::string out = command_output("/usr/bin/python3 " + quoted(m.root() + "/edit.py") + " " +
                                               quoted(m.c("QARO")) + " " + quoted(code));
        ASSERT_EQ(out, "") << code;
    }

    // Every table of the system directory as python3-dbf reads it (see kDump).
    std::string dump(Machine& on, const std::vector<std::string>& skip = {}) {
        std::string cmd = "/usr/bin/python3 " + quoted(m.root() + "/dump.py") + " " + quoted(on.c("QARO"));
        for (const auto& s : skip) cmd += " " + quoted(s);
        return command_output(cmd);
    }

    Result migrate(Machine& on) {
        on.clear_screens();
        return on.migrate("QARO", std::vector<std::string>(12, "ESC"));
    }

    // The tables in the system directory itself, sorted, separated by blanks.
    std::string root_tables() {
        std::vector<std::string> names;
        for (auto& e : fsys::directory_iterator(m.c("QARO"))) {
            std::string n = e.path().filename().string();
            if (e.is_regular_file() && n.size() > 4 && (n.substr(n.size() - 4) == ".DBF" || n.substr(n.size() - 4) == ".dbf"))
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) out += (out.empty() ? "" : " ") + n;
        return out;
    }

    std::map<std::string, std::string> tree() { return system_tree(m.c("QARO")); }

    Machine m;
};

// ---------------------------------------------------------------- stops

TEST_F(MigrationPathsTest, PathListThatCannotBeReadStopsTheMigrationBeforeAnythingIsWritten) {
    const std::string ready = m.root() + "/lock-ready", release = m.root() + "/lock-release",
                      gone = m.root() + "/lock-gone";
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases = {
        {"missing", [&] { fsys::remove(m.c("QARO/place.dbp")); }},
        {"damaged", [&] { write_file(m.c("QARO/place.dbp"), "to nie jest lista katalogow"); }},
        {"held by the suite on another workstation",
         [&] {
             // The second program says when it has let go, so that it never outlives the test.
             std::system(("(" + quoted(test::program("qaro_hold_lock")) + " " + quoted(m.c()) + " 'C:\\QARO\\place.dbp' " +
                          quoted(ready) + " " + quoted(release) + "; touch " + quoted(gone) + ") >/dev/null 2>&1 &")
                             .c_str());
             for (int i = 0; i < 200 && !fsys::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
             ASSERT_TRUE(fsys::exists(ready)) << "the second program did not take its lock";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sample(m);
        c.prepare();
        const auto before = tree();
        auto r = migrate(m);
        if (fsys::exists(ready)) {
            write_file(release, "go");
            for (int i = 0; i < 200 && !fsys::exists(gone); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find("stopped: place.dbp cannot be read"), std::string::npos) << r.output;
        EXPECT_EQ(problems(r.output), 1u) << r.output;
        EXPECT_NE(r.output.find("stopped: Nie mozna otworzyc bazy place.dbp"), std::string::npos) << r.output;
        // Nothing written: the catalog keeps its old widths, no table was rebuilt, copied or made
        // in the system directory.
        EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
    }
}

TEST_F(MigrationPathsTest, RebuiltCatalogThatCannotBeWrittenStopsBeforeTheArchiveTablesAreDeleted) {
    fsys::create_directories(m.c("QARO/MODYFIK/place.ntx"));   // in the way of the catalog's index
    const auto before = tree();
    auto r = migrate(m);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("stopped: the rebuilt catalog cannot be written"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("stopped: Blad zapisu podczas modyfikacji bazy place.dbn"), std::string::npos) << r.output;
    EXPECT_TRUE(tree() == before) << tree_differences(before, tree());
    const std::string archive = dump(m);
    for (const char* t : {"# FIRMA.ARC/ARCH_PRZ.DBF", "# FIRMA.ARC/ARCH_KNT.DBF"})
        EXPECT_NE(archive.find(t), std::string::npos) << t << archive;
}

// ---------------------------------------------------------------- path codes

// The suite's programs reach a path record by its number, deleted or not: with kadry\ marked
// deleted, every table is found in its own directory and the migration does exactly what it does
// on the unaltered system.
TEST_F(MigrationPathsTest, DeletedPathRecordShiftsNoCode) {
    edit("t = table('place.dbp')\ndbf.delete(t[1])\ndone(t)");
    Machine unaltered;
    sample(unaltered);

    auto r = migrate(m);
    ASSERT_EQ(r.exit_code, 1) << r.output;   // completed with the warning below
    auto u = migrate(unaltered);
    ASSERT_EQ(u.exit_code, 0) << u.output;
    EXPECT_EQ(problems(u.output), 0u) << u.output;
    EXPECT_EQ(problems(r.output), 1u) << r.output;
    EXPECT_NE(r.output.find("warning: Rekord 2 pliku place.dbp (kadry\\) jest oznaczony jako usuni"), std::string::npos)
        << r.output;

    const std::string got = dump(m, {"place.dbp"});
    EXPECT_NE(got.find("# kadry/MAIN.DBF"), std::string::npos) << got;
    EXPECT_NE(got.find("# FIRMA.ARC/ARCHIW.DBF"), std::string::npos) << got;
    EXPECT_EQ(got, dump(unaltered, {"place.dbp"}));
    EXPECT_EQ(root_tables(), kRootTables);
    // The record stays as it was, and the contracts directory came as the eighth record.
    const std::string list = dump(m);
    EXPECT_NE(list.find("# place.dbp 8\n path_text C(40)\n place\\\n*kadry\\\n FIRMA.ARC\\\n oper\\\n stare\\\n bank\\\n"
                        " umzlec\\\n umzlec\\\n"),
              std::string::npos)
        << list;
}

TEST_F(MigrationPathsTest, PathCodeWithoutARecordSkipsTheTableWithAWarning) {
    // KEDU_OKR's code selects entry 0 of a list counted from 1; FORMAT_N's is past the end. Both
    // are shipped tables: the old lookup made them anew in the system directory.
    edit("t = table('place.dbn')\n"
         "for r in t:\n"
         "    n = r.base_name.strip()\n"
         "    if n == 'KEDU_OKR': dbf.write(r, base_path=1)\n"
         "    if n == 'FORMAT_N': dbf.write(r, base_path=40)\n"
         "done(t)");
    const std::string before = dump(m);
    auto r = migrate(m);
    ASSERT_EQ(r.exit_code, 1) << r.output;   // completed with the warnings below
    EXPECT_EQ(problems(r.output), 2u) << r.output;
    EXPECT_EQ(count(r.output, "warning: Baza KEDU_OKR: kod katalogu 1 nie wskazuje"), 1u) << r.output;
    EXPECT_EQ(count(r.output, "warning: Baza FORMAT_N: kod katalogu 40 nie wskazuje"), 1u) << r.output;
    EXPECT_EQ(root_tables(), kRootTables);
    // The installed tables in place\ are left as they were.
    auto section = [](const std::string& dump, const std::string& table) {
        const auto at = dump.find("# " + table + " ");
        if (at == std::string::npos) return std::string("no ") + table;
        return dump.substr(at, dump.find("\n# ", at + 1) - at);
    };
    const std::string after = dump(m);
    for (const char* t : {"place/KEDU_OKR.DBF", "place/FORMAT_N.DBF"}) EXPECT_EQ(section(after, t), section(before, t));
    EXPECT_NE(section(after, "place/FORMAT_N.DBF").find("format stary 1"), std::string::npos) << after;
}

// ---------------------------------------------------------------- names outside the system

// Catalog fragment entries reaching above the system directory and onto a drive, and a path list
// record above it: the tables outside the system (each with employee number 0, which
// UZUSUN0PRAC deletes from contracts tables) stay byte for byte, and nothing of them gets into the
// catalog.
TEST_F(MigrationPathsTest, NamesOutsideTheSystemDirectoryAreRefused) {
    edit("t = table('MODYFIK/umzlec.dbn')\n"
         "t.append({'base_name': '..\\\\EVIL', 'base_path': 0, 'base_alias': 'UMZLEC', 'priorytet': 90})\n"
         "t.append({'base_name': 'C:\\\\EVIL2', 'base_path': 0, 'base_alias': 'UMZLEC', 'priorytet': 91})\n"
         "done(t)\n"
         "t = table('place.dbp')\n"
         "t.append({'path_text': '..\\\\'})\n"
         "done(t)\n"
         "t = table('place.dbn')\n"
         "t.append({'base_name': 'UZ_ZLE', 'base_path': 9, 'base_alias': 'UMZLEC', 'priorytet': 92})\n"
         "done(t)\n"
         "for name in ('EVIL', 'EVIL2', 'UZ_ZLE'):\n"
         "    contracts_table(os.path.join(SYS, '..', name + '.DBF'), [('    0', 'pracownik zero'), ('    1', 'jeden')])\n");
    std::map<std::string, std::string> outside;
    for (const char* f : {"EVIL.DBF", "EVIL2.DBF", "UZ_ZLE.DBF"}) outside[f] = read_file(m.c(f));

    auto r = migrate(m);
    ASSERT_EQ(r.exit_code, 1) << r.output;   // completed with the warnings below
    for (const auto& [f, bytes] : outside) EXPECT_EQ(read_file(m.c(f)), bytes) << f;
    EXPECT_EQ(problems(r.output), 3u) << r.output;
    EXPECT_EQ(count(r.output, "warning: Niedozwolona nazwa bazy \"..\\EVIL\" w pliku MODYFIK\\umzlec.dbn"), 1u) << r.output;
    EXPECT_EQ(count(r.output, "warning: Niedozwolona nazwa bazy \"C:\\EVIL2\" w pliku MODYFIK\\umzlec.dbn"), 1u) << r.output;
    EXPECT_EQ(count(r.output, "warning: Niedozwolony katalog \"..\\\" w rekordzie 8 pliku place.dbp"), 1u) << r.output;
    const std::string catalog = dump(m);
    EXPECT_EQ(catalog.find("EVIL"), std::string::npos) << catalog;
    EXPECT_NE(catalog.find("\n UZ_ZLE|9|"), std::string::npos) << catalog;   // the suite's own entry stays
    // The contracts tables of the system are cleaned as always.
    EXPECT_NE(r.output.find("umzlec\\UZ65.DBF              changed (UZUSUN0PRAC)"), std::string::npos) << r.output;
    EXPECT_EQ(root_tables(), kRootTables);
}

}  // namespace
}  // namespace qaro::scenario
