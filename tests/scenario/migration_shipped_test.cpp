// qarotool migrate on the sample system: the shipped tables, their content refreshes, the KEDUPLAC
// and FUNCTION repairs and the contracts tables, read back with an independent DBF reader
// (python3-dbf).
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// Prints each table as "# NAME records" and one line per record: "*" for a record marked deleted,
// then the field values joined by "|" (texts right-trimmed, texts over 60 characters as length:last four).
const char* const kDump = R"(
import dbf, os, shutil, sys, tempfile
scratch = tempfile.mkdtemp()
for path in sys.argv[1:]:
    name = path
    if not path.lower().endswith('.dbf'):   # the reader wants the extension of a table
        name = os.path.join(scratch, os.path.basename(path) + '.dbf')
        shutil.copy(path, name)
    t = dbf.Table(name, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', path.rsplit('/', 1)[-1], len(t))
    for r in t:
        out = []
        for f in t.field_names:
            v = r[f]
            if isinstance(v, str):
                v = v.rstrip()
                if len(v) > 60: v = '%d:%s' % (len(v), v[-4:])
            out.append('' if v is None else str(v))
        print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(out))
    t.close()
shutil.rmtree(scratch)
)";

class MigrationShippedTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
        write_file(m.root() + "/dump.py", kDump);
    }

    // Runs the migration; a message box or question of another step is answered with Esc, and
    // every problem the migration met is in its output.
    void migrate(const std::vector<std::string>& extra = {}) {
        auto r = m.migrate("QARO", std::vector<std::string>(8, "ESC"), extra);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
    }

    // The tables (paths below C:\QARO with '/') as python3-dbf reads them.
    std::string dump(const std::vector<std::string>& tables) {
        std::string cmd = "/usr/bin/python3 " + m.root() + "/dump.py";
        for (const auto& t : tables) cmd += " " + m.c("QARO/" + t);
        cmd += " 2>&1";
        std::string out;
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return "cannot run python3";
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (pclose(p) != 0) out += "\nEXIT FAILURE";
        return out;
    }

    Machine m;
};

TEST_F(MigrationShippedTest, FullMigrationCopiesKeepsAndMergesShippedTables) {
    migrate();
    EXPECT_EQ(dump({"place/FORMAT_N.DBF", "place/KEDU_OKR.DBF", "place/KEDUBLOK.DBF", "kadry/EW_DEF.DBF",
                    "kadry/EW_MIES.DBF", "place/ZEST_DK.DBF", "place/KEDUFORM.DBF", "place/KEDUDANE.DBF",
                    "umzlec/UZ67.DBF"}),
              "# FORMAT_N.DBF 3\n"   // always copied
              " N1|format 2027 1|10\n"
              " N2|format 2027 2|14\n"
              " N3|format 2027 3|8\n"
              "# KEDU_OKR.DBF 1\n"   // the company's own periods kept
              " 202601|2026-01-01|2026-01-31\n"
              "# KEDUBLOK.DBF 2\n"   // always copied with its memo texts
              " B1|blok nowy|tresc nowego bloku B1\n"
              " B2|blok nowy 2|603:= B2\n"
              "# EW_DEF.DBF 2\n"     // empty: replaced, with the memo file and the deleted record
              " E1|ewidencja czasu|wzor ewidencji E1\n"
              "*E0|wycofana|\n"
              "# EW_MIES.DBF 0\n"    // not shipped: kept
              "# ZEST_DK.DBF 5\n"    // merged: the user's entries as they were, DK3 once
              " DK1|zestawienie wlasne|1\n"
              " DK2|zestawienie 2|2\n"
              " DK9|dodane przez uzytkownika|9\n"
              " DK3|zestawienie 3|3\n"
              " DK4|zestawienie 4|4\n"
              "# KEDUFORM.DBF 2\n"   // always copied in the full migration
              " ZUSDRA|0005|deklaracja rozliczeniowa\n"
              " ZUSRCA|0005|raport imienny\n"
              "# KEDUDANE.DBF 3\n"   // replaced whole: the installation description says so
              " P01|nazwisko ubezpieczonego|SL_NOWY|NAZWI|NAZW|MAIN|NAZWI\n"
              " P02|pierwsze imie|SL_NOWY|IMIE1|IMIE|MAIN|IMIE1\n"
              " P03|drugie imie|SL_NOWY|IMIE2|IMIE|MAIN|IMIE2\n"
              "# UZ67.DBF 1\n"       // missing: arrives in its catalog directory
              " C900|    1|1.0\n");
}

TEST_F(MigrationShippedTest, FullMigrationRepairsAndRefreshesReferenceTables) {
    migrate();
    EXPECT_EQ(dump({"place/KEDUPLAC.DBF", "place/FUNCTION.DBF", "place/SLOW_ZES.DBF"}),
              "# KEDUPLAC.DBF 5\n"   // the first record of each key kept, blank kinds of kept records "0"
              " 001|01|100|1|\n"
              " 001|01|200|0|\n"
              "*001|01|100||\n"
              "*001|01|100|2|\n"
              " 001|02|100|0|\n"
              "# FUNCTION.DBF 4\n"
              "  U| biex`a`cy rok + XII|Suma wartos`ci z archiwum od grudnia ubiegl`ego roku|\n"
              "  R| Σ 0.0-0.0|Suma wartos`ci z archiwum za okres:  0.0-0.0|\n"
              "  S| Σ 0.0-0.0|Suma wartos`ci z archiwum za okres:  0.0-0.0|\n"
              "  T| Σ 0.0-0.0|Suma wartos`ci z archiwum za okres:  0.0-0.0|\n"
              "# SLOW_ZES.DBF 3\n"   // the shipped components with the user's names
              " 1|emerytalna (moja nazwa)|9.76\n"
              " 2|rentowa (moja nazwa)|6.5\n"
              " 3|chorobowa|2.45\n");
}

TEST_F(MigrationShippedTest, ContractsTablesLoseEmployeeZeroAndListsGetTheirEmployee) {
    migrate();
    EXPECT_EQ(dump({"place.dbp", "umzlec/UMOWY.DBF", "umzlec/RACHUNKI.DBF", "umzlec/UZ65.DBF", "umzlec/UZ_NAG.DBF"}),
              "# place.dbp 8\n"
              " place\\\n kadry\\\n FIRMA.ARC\\\n oper\\\n stare\\\n bank\\\n umzlec\\\n umzlec\\\n"
              "# UMOWY.DBF 2\n"      // packed
              " U/2/2026|   12|2500.0\n"
              " U/3/2026|0|300.0\n"
              "# RACHUNKI.DBF 2\n"   // nothing to remove: not packed, its old deleted record stays
              " R/1/2026|   12|2500.0\n"
              "*R/0/2026|    0|1.0\n"
              "# UZ65.DBF 2\n"
              " A001|   12|2500.0\n"
              " A002|   15|1800.0\n"
              "# UZ_NAG.DBF 4\n"     // the employee of each list from its list table
              " A001|2026-03-31|marzec|   12\n"
              " A002|2026-04-30|kwiecien|   15\n"
              " B001|2026-04-30|bez listy|\n"
              " C001|2026-05-31|bez tabeli|\n");
}

TEST_F(MigrationShippedTest, ShortMigrationLeavesTheTablesOfTheFullOneAlone) {
    migrate({"--short"});
    EXPECT_EQ(dump({"place/KEDUFORM.DBF", "place/SLOW_ZES.DBF"}),
              "# KEDUFORM.DBF 1\n"
              " ZUSDRA|0004|deklaracja rozliczeniowa\n"
              "# SLOW_ZES.DBF 3\n"
              " 1|emerytalna (moja nazwa)|9.76\n"
              " 2|rentowa (moja nazwa)|1.5\n"
              " 7|skladnik uzytkownika|0.1\n");
    EXPECT_FALSE(fsys::exists(m.c("QARO/KEDUBXML.DBF")));
}

TEST_F(MigrationShippedTest, SecondMigrationChangesNothingMore) {
    migrate();
    const std::vector<std::string> tables = {"place/ZEST_DK.DBF", "place/KEDUPLAC.DBF", "place/FUNCTION.DBF",
                                             "place/SLOW_ZES.DBF", "umzlec/UMOWY.DBF",  "umzlec/UZ_NAG.DBF",
                                             "place.dbp"};
    const std::string once = dump(tables);
    migrate();
    EXPECT_EQ(dump(tables), once);
}

}  // namespace
}  // namespace qaro::scenario
