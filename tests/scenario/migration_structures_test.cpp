// qarotool migrate on the sample system: the catalog rebuilt from its fragments, the tables whose
// structure changed rebuilt with their conversions, MAIN_2's accounts, HO and the template
// documents; a second run changes no structure and not HO; a damaged catalog stops the migration.
// Tables are read back with an independent DBF reader (python3-dbf).
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// Arguments "PATH" or "PATH|field,field|NAME,NAME": prints "# FILE records" and the structure, then
// one line per record ("*" for a record marked deleted): the values joined by "|", texts
// right-trimmed, texts over 60 characters as length:last four. With a name list only the records
// whose BASE_NAME is listed are printed.
const char* const kDump = R"(
import dbf, os, shutil, sys, tempfile
scratch = tempfile.mkdtemp()
for arg in sys.argv[1:]:
    path, _, rest = arg.partition('|')
    fields, _, names = rest.partition('|')
    name = path
    if not path.lower().endswith('.dbf'):   # the reader wants the extension of a table
        name = os.path.join(scratch, os.path.basename(path) + '.dbf')
        shutil.copy(path, name)
    t = dbf.Table(name, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', path.rsplit('/', 1)[-1], len(t), '; '.join(t.structure()))
    wanted = fields.split(',') if fields else list(t.field_names)
    for r in t:
        if names and r['base_name'].strip() not in names.split(','):
            continue
        out = []
        for f in wanted:
            v = r[f]
            if isinstance(v, str):
                v = v.rstrip()
                if len(v) > 60: v = '%d:%s' % (len(v), v[-4:])
            out.append('' if v is None else str(v))
        print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(out))
    t.close()
shutil.rmtree(scratch)
)";

// The tables of the restructuring in the sample (paths below C:\QARO).
const char* const kTables[] = {"PRZEDS.DBF",      "ZAKLAD.DBF",      "place/PODATNIK.DBF", "OPIS.DBF",
                               "place/PODATN_S.DBF", "bank/KONTRAHE.DBF", "SKARBOWY.DBF",   "kadry/NIEOBEC.DBF",
                               "kadry/ARK_KONF.DBF", "kadry/CZAS_P.DBF", "kadry/KODY_NO.DBF", "bank/TRANS_KD.DBF",
                               "bank/KONTR_KD.DBF", "place/WZORCE.DBF", "place/HO.DBF",    "KOLOR.DBF",
                               "oper/KSIEGA.DBF",   "kadry/KDR_10.DBF", "kadry/KDR_14.DBF", "kadry/MAIN_2.DBF",
                               "kadry/MAIN.DBF",    "ZAKLAD_S.DBF"};

class MigrationStructuresTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
        write_file(m.root() + "/dump.py", kDump);
    }

    // Runs the migration; questions and messages of other steps are answered with Esc.
    Result migrate(const std::vector<std::string>& extra = {}) {
        m.clear_screens();
        return m.migrate("QARO", std::vector<std::string>(12, "ESC"), extra);
    }

    std::string dump(const std::vector<std::string>& args) {
        std::string cmd = "/usr/bin/python3 " + m.root() + "/dump.py";
        for (const auto& a : args) cmd += " '" + m.c("QARO/" + a) + "'";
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

    std::string bytes(const std::string& rel) { return read_file(m.c("QARO/" + rel)); }

    // Every file of the system directory with its content.
    std::map<std::string, std::string> tree() {
        std::map<std::string, std::string> out;
        for (auto& e : fsys::recursive_directory_iterator(m.c("QARO")))
            if (e.is_regular_file()) out[e.path().string()] = read_file(e.path());
        return out;
    }

    Machine m;
};

TEST_F(MigrationStructuresTest, FullMigrationRebuildsTheCatalogAndTheChangedTables) {
    const std::string kolor = bytes("KOLOR.DBF"), skarbowy = bytes("SKARBOWY.DBF"), kdr14 = bytes("kadry/KDR_14.DBF");
    auto r = migrate();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;

    // The catalog: index definitions widened, fragments applied (MAIN keeps its directory and takes
    // the long key, KDR_10 keeps its negative code, UZ_DEF is no subdirectory any more, the added
    // entries have their own codes), the obsolete archive entries and the mode-0 stranger absent.
    EXPECT_EQ(dump({"place.dbn|base_name,base_path,index_key,podkatalog,priorytet|MAIN,KDR_10,KDR_20,ZAKLAD,UZ_DEF,UZ_RACH,"
                    "FIR_KONT,KEDU_ARC,ZEST_RAP,OPER_LOG,ARCH_PRZ,ARCH_KNT,NIEMA,STARA"}),
              "# place.dbn 59 base_name C(12); base_path N(3,0); index_name C(240); index_key C(800); podkatalog L; "
              "priorytet N(4,0); base_alias C(10); uwagi C(40)\n"
              " FIR_KONT|0|NR_KONTA|False|3\n"
              " ZAKLAD|0|NR_ZAKL+NAZWA|False|5\n"
              " MAIN|3|301:IMIE|False|10\n"
              " KDR_10|-3|NR_PRAC+DTOS(DATA_OD)|False|25\n"
              " KDR_20|3|NR_PRAC|False|27\n"
              " KEDU_ARC|2|ROK|False|45\n"
              " OPER_LOG|5|DTOS(DATA)|False|51\n"
              " UZ_DEF|8|KOD+NAZWA|False|70\n"
              " UZ_RACH|8|NR_RACH|False|71\n"
              " ZEST_RAP|0|KOD|False|80\n");

    EXPECT_EQ(dump({"kadry/MAIN_2.DBF|nr_prac,konto2,konto2_2,konto2_3,powiat", "place/WZORCE.DBF", "bank/KONTRAHE.DBF",
                    "bank/TRANS_KD.DBF", "place/PODATNIK.DBF", "kadry/ARK_KONF.DBF", "OPIS.DBF", "kadry/MAIN.DBF"}),
              "# MAIN_2.DBF 3 nr_prac C(5); data_ur D; bank C(30); konto2 C(48); konto2_2 C(48); konto2_3 C(48); "
              "powiat C(23)\n"
              "     1|10-10203040-0000111122223333|55-1020||\n"
              "     2||||\n"
              "     9|44-12401037-0000-9999|||\n"
              "# WZORCE.DBF 3 nr_wz C(3); nazwa C(30)\n"
              "   1|Etat pelny\n"
              "   2|Pol etatu\n"
              "  12|Zmianowy\n"
              "# KONTRAHE.DBF 2 nr_kontr C(6); nazwa C(40); telex C(20); konto C(40)\n"
              " 000001|Hurtownia Zboze|884411 ZBOZ|12 1020 3040 0000 1111 2222\n"
              " 000003|Bank Spoldzielczy||\n"
              "# TRANS_KD.DBF 2 kod C(4); nazwa C(30); czy_niesum L\n"
              " PRZL|Przelew wynagrodzenia|True\n"
              " ZAL|Zaliczka|True\n"
              "# PODATNIK.DBF 2 nr_prac C(5); nr_us C(4); ulga N(8,2)\n"
              "     1|1008|46.33\n"
              "     2|1017|0.0\n"
              "# ARK_KONF.DBF 2 nr C(3); opis C(20)\n"
              " 001|Arkusz podstawowy\n"
              " 002|Arkusz skrocony\n"
              "# OPIS.DBF 2 kod C(4); opis C(60); tresc M\n"
              " PL01|Lista plac miesieczna|\n"
              " PL02|Lista premii kwartalnej|\n"
              "# MAIN.DBF 2 nr_prac C(5); nazwisko C(40); imie C(20); data_ur D; dk303220 C(3); pesel C(11); nip C(13)\n"
              "     1|Kowalska|Anna|1980-05-17|K01|80051712345|\n"
              "     2|Nowak|Piotr|1992-11-03||92110354321|\n");

    // Unchanged structures, and a structure file without its table, change nothing.
    EXPECT_EQ(bytes("KOLOR.DBF"), kolor);
    EXPECT_EQ(bytes("SKARBOWY.DBF"), skarbowy);
    EXPECT_EQ(bytes("kadry/KDR_14.DBF"), kdr14);
    EXPECT_FALSE(fsys::exists(m.c("QARO/kadry/CZAS_PA.DBF")));

    // HO: every addition enciphered, none left blank.
    EXPECT_EQ(dump({"place/HO.DBF|nr_prac"}), "# HO.DBF 3 nr_prac C(5); dodatek C(12); paleta C(8)\n     1\n     2\n     3\n");
    for (int i = 0; i < 3; ++i) {
        const std::string rec = bytes("place/HO.DBF").substr(130 + 26 * i, 26);
        EXPECT_NE(rec.substr(6, 12), std::string(12, ' ')) << i;
    }

    // Template documents: the company's own kept, the missing contract forms added, no question.
    EXPECT_EQ(bytes("kadry/nagarch.dok").find("wersja firmy") != std::string::npos, true);
    EXPECT_EQ(bytes("kadry/1umdziel.dok").find("wersja firmy") != std::string::npos, true);
    EXPECT_EQ(bytes("kadry/1umzlpr.dok"), bytes("MODYFIK/1umzlpr.dok"));
    EXPECT_EQ(bytes("kadry/1umzlobc.dok"), bytes("MODYFIK/1umzlobc.dok"));
    EXPECT_EQ(m.screens().find("archiwum RMUA"), std::string::npos);
}

TEST_F(MigrationStructuresTest, SecondRunChangesNoStructureAndNotHo) {
    auto r = migrate();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::map<std::string, std::string> first;
    for (const char* t : kTables) first[t] = bytes(t);
    const std::string catalog = dump({"place.dbn"});

    r = migrate();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find(".STM)"), std::string::npos) << r.output;   // no table restructured
    for (const char* t : kTables) EXPECT_EQ(bytes(t), first[t]) << t;
    // The catalog is rebuilt again, with the same entries.
    EXPECT_NE(r.output.find("place.dbn"), std::string::npos) << r.output;
    EXPECT_EQ(dump({"place.dbn"}), catalog);
}

TEST_F(MigrationStructuresTest, ShortMigrationWidensMain2AccountsAndSkipsTheLastStructures) {
    // Without MAIN_2's structure file the short migration widens its account fields itself.
    fsys::remove(m.c("QARO/MODYFIK/MAIN_2.STM"));
    const std::string zaklad_s = bytes("ZAKLAD_S.DBF");
    auto r = migrate({"--short"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dump({"kadry/MAIN_2.DBF|nr_prac,konto2,konto3,konto2_3,powiat"}),
              "# MAIN_2.DBF 3 nr_prac C(5); data_ur D; bank C(30); konto2 C(48); konto3 C(8); konto4 C(8); konto5 C(16); "
              "konto2_2 C(48); konto3_2 C(8); konto4_2 C(8); konto5_2 C(16); konto2_3 C(48); konto3_3 C(8); konto4_3 C(8); "
              "konto5_3 C(16); powiat C(23)\n"
              "     1|10|10203040||\n"
              "     2||||\n"
              "     9|44|12401037||\n");
    EXPECT_FALSE(fsys::exists(m.c("QARO/kadry/MAIN_2.STM")));
    EXPECT_EQ(bytes("ZAKLAD_S.DBF"), zaklad_s);   // the 37th structure file is left for the full migration
}

TEST_F(MigrationStructuresTest, CompanyWithRmuaSettingsIsAskedAboutTheArchiveHeader) {
    auto x = run({bin("qarotool"), "xpf", m.c("QARO/rmua.xpf"), "set", "rmua_kod", "C", "01"}, m.root());
    ASSERT_EQ(x.exit_code, 0) << x.output;
    const std::string header = bytes("kadry/nagarch.dok");
    auto r = migrate();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(m.screens().find("archiwum RMUA szablonem"), std::string::npos) << m.screens();
    EXPECT_EQ(bytes("kadry/nagarch.dok"), header);   // Esc is no
}

TEST_F(MigrationStructuresTest, DamagedCatalogStopsTheMigrationBeforeAnythingIsWritten) {
    write_file(m.c("QARO/place.dbn"), "to nie jest katalog");
    const auto before = tree();
    auto r = migrate();
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("bazy place.dbn"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("stopped"), std::string::npos) << r.output;
    EXPECT_EQ(tree(), before);
}

}  // namespace
}  // namespace qaro::scenario
