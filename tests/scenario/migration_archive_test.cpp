// qarotool migrate and a full update through the installer on the sample company: the payroll
// archive's retention and added fields, the archive algorithms, the payroll components and the
// packed input data, the document list, the option permissions, the configuration files and the
// cash-office sample entries, read back with an independent DBF reader (python3-dbf).
#include <gtest/gtest.h>

#include <cstdio>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// Prints each table as "# NAME records", its fields with their widths, and one line per record:
// "*" for a record marked deleted, then the values joined by "|". A text of zero bytes is shown
// as "<n>z"; the archive's packed values as the first and last of its 36 four-byte months and
// what follows them ("+<n>z" for zero bytes).
const char* const kDump = R"(
import dbf, struct, sys
def show(v):
    if isinstance(v, str):
        b = v.encode('cp437')
        if any(c < 32 for c in b):
            if b == bytes(len(b)):
                return '%dz' % len(b)
            if len(b) >= 144:
                ints = struct.unpack('<36I', b[:144])
                rest = b[144:]
                tail = '' if not rest else ('+%dz' % len(rest) if rest == bytes(len(rest)) else '+?')
                return '%d..%d%s' % (ints[0], ints[-1], tail)
            return b.hex()
        return v.rstrip()
    if v is None: return ''
    if isinstance(v, bool): return 'T' if v else 'F'
    if isinstance(v, float) and v == int(v): return str(int(v))
    return str(v)
for path in sys.argv[1:]:
    t = dbf.Table(path, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', path.rsplit('/', 1)[-1], len(t))
    print(' ' + ','.join('%s %d' % (f.upper(), t.field_info(f)[1]) for f in t.field_names))
    for r in t:
        print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(show(r[f]) for f in t.field_names))
    t.close()
)";

const std::vector<std::string> kTables = {"FIRMA.ARC/ARCHIW.DBF", "FIRMA.ARC/ARCH_ALG.DBF", "place/DANEPLAC.DBF",
                                          "place/DANE_WE.DBF",    "kadry/DOKUMENT.DBF",     "oper/UPR_OPC.DBF",
                                          "place/KASA.DBF"};

// The archive after the retention change to ten years: the deleted record gone, each record's
// 36 months followed by zero bytes, the class code the component's first character.
const char* const kArchiveTenYears =
    "# ARCHIW.DBF 7\n"
    " NR_PRAC 5,NR_KL 1,SK_PLAC 2,ROK 4,MIES_BIEZ 2,NR_BIEZ 2,WARTOSCI 480,NR_LIST 240,SUMA 12\n"
    "    12|0|01|2024|12|2z|450000..485000+336z|240z|162000\n"
    "    12|0|02|2024|12|2z|20000..20000+336z|240z|7200\n"
    "    12|0|01|2025|12|2z|486000..521000+336z|240z|174960\n"
    "    12|#|#A|2025|12|2z|150..185+336z|240z|54\n"
    "    15|0|01|2025|12|2z|380000..380000+336z|240z|136800\n"
    "    15|5|51|2026|12|2z|120000..137500+336z|240z|43200\n"
    "    15|0|01|2026|12|2z|395000..395000+336z|240z|142200\n";

// Everything but the archive, the same whichever period was chosen.
const char* const kOtherTables =
    "# ARCH_ALG.DBF 4\n"
    " NAZWA 10,OPIS 60\n"
    " SREDNIA|srednia z 3 miesiecy (nowe zasady)\n"
    " SUMA12|suma 12 miesiecy\n"
    " WLASNY|algorytm uzytkownika\n"
    " SREDNIA12|srednia z 12 miesiecy\n"
    // 09 is not shipped: the company's own, kept after the shipped ones; 01 took the template's
    // name (and kept it through the refresh); the contracts components are hidden, the module not
    // being in use.
    "# DANEPLAC.DBF 7\n"
    " KOD 2,NR_KL 1,SKROT 8,NAZW1 20,NAZW2 20,NAZW3 20,CZY_PASEK 1,KOLUMNA 2,KOL 2,ARCH5 1,DLUGI 1,SLOW1 1,SLOW2 1,SLOW3 1,POKAZ 1\n"
    " 01|0|wzor|Placa zasadnicza|||T|1|K1|F|F|T|F|F|T\n"
    " 02|0|02-skr|Premia|||T|1|K1|F|T|F|T|F|T\n"
    " 03|0|03-skr|Dodatek stazowy|||T|1|K1|F|F|T|F|T|T\n"
    " 51|5|51-skr|Umowa zlecenia|||T|1|K1|F|F|F|F|F|N\n"
    " 52|5|52-skr|Umowa o dzielo|||T|1|K1|F|F|F|F|F|N\n"
    " 53|5|53-skr|Umowa zlec. obcokr.|||T|1|K1|F|F|F|F|F|T\n"
    " 09|0|09-skr|Dodatek wlasny|||T|1|K1|F|F|F|F|F|T\n"
    // The long 02 covers the slot after it; 09 is read with its installed definition; dummy, the employee without
    // slots and the deleted one are gone; employee 21 counts 12 slots in a field of 10.
    "# DANE_WE.DBF 15\n"
    " NR_PRAC 5,KOD 2,WARTOSC 10,ARK_PRZEP 3,UZ_PRZEP 3,SL_STAN 5,SL_WYDZ 4,SL_GRUPA 3,SL_INNE 3\n"
    "    12|01|1000|A01|U01|KIER|||\n"
    "    12|02|0000250000|A02|U02||W01||\n"
    "    12|03|0042|||KIER||G1|\n"
    "    15|09|0007|B01|V01||||\n"
    "    15|51|1500|B02|V02||||\n"
    "    21|01|0100|C01||KIER|||\n"
    "    21|03|0200|C02||KIER||G1|\n"
    "    21|51|0300|C03|||||\n"
    "    21|52|0400||||||\n"
    "    21|01|0500|||KIER|||\n"
    "    21|03|0600|||KIER||G1|\n"
    "    21|51|0700||||||\n"
    "    21|52|0800||||||\n"
    "    21|01|0900|||KIER|||\n"
    "    21|03|1000|||KIER||G1|\n"
    "# DOKUMENT.DBF 5\n"
    " ZBIOR 8,NAZWA 40,EDYCJA 1\n"
    " NAGARCH|Naglowek archiwum|T\n"
    " LISTA|Lista plac|F\n"
    " PASEK|Pasek wyplaty|F\n"
    " MOJDOK|Dokument uzytkownika|T\n"
    " NOWYDOK|Nowy dokument|F\n"
    "# UPR_OPC.DBF 3\n"
    " OPCJA 10,UPRAWN 1\n"
    " MENU_1|T\n"
    " MENU_2|T\n"
    " MENU_3|N\n"
    // The two sample entries marked deleted, not packed away; the company's own kept.
    "# KASA.DBF 3\n"
    " TYP 1,NUMER_KS 2,MIASTO 30,KOD 6,POCZTA 30,ULICA 30,NR_D 8,SKRYTKA 6,KONTO 32,BANK 40\n"
    "*F|1|Przykladowo|00-001|Przykladowo|Kasowa|1||11 1111 1111 1111 1111 1111 1111|\n"
    "*F|2|Wzorowo|99-999|Wzorowo|Probna|2|12|22 2222 2222 2222 2222 2222 2222|\n"
    " F|3|Lodz|90-001|Lodz|Piotrkowska|100||33 1020 3040 5060 7080 9000 1234|\n";

class MigrationArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { write_file(m.root() + "/dump.py", kDump); }

    void sample() {
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    // The tables (paths below `sys` with '/') as python3-dbf reads them.
    std::string dump(const std::string& sys, const std::vector<std::string>& tables) {
        std::string cmd = "/usr/bin/python3 " + m.root() + "/dump.py";
        for (const auto& t : tables) cmd += " " + sys + "/" + t;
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
    std::string tables(const std::string& sys, std::size_t from = 0) {
        return dump(sys, std::vector<std::string>(kTables.begin() + static_cast<long>(from), kTables.end()));
    }

    // The picture width of a configuration file as qarotool lists it ("" when it has none).
    std::string picture(const std::string& file) {
        const std::string list = m.xpf(m.c("QARO/" + file));
        auto at = list.find("pik_pic_na ");
        return at == std::string::npos ? "" : list.substr(at, list.find('\n', at) - at);
    }
    void expect_configuration_migrated() {
        EXPECT_EQ(picture("place.xpf"), "pik_pic_na C \"999XXXXXXXXXXXXXXXXXXXXXX\"");
        EXPECT_EQ(picture("zus.xpf"), "pik_pic_na C \"9 999 999 999 999 999.999\"");
        EXPECT_EQ(picture("kadry.xpf"), "pik_pic_na C \"999 999 999.99 ZL   KADRY\"");
        EXPECT_EQ(picture("podatek.xpf"), "pik_pic_na N 12");
        EXPECT_EQ(picture("bank.xpf"), "");
        EXPECT_NE(m.xpf(m.c("QARO/place.xpf")).find("PIK_MENU L T"), std::string::npos);
    }

    std::map<std::string, std::string> files(const std::vector<std::string>& names) {
        std::map<std::string, std::string> out;
        for (const auto& f : names) out[f] = read_file(m.c("QARO/" + f));
        return out;
    }

    Machine m;
};

// The retention question answered three ways: the archive is widened to the chosen period (its
// NR_LIST half as wide) or kept at three years; everything else migrates the same.
TEST_F(MigrationArchiveTest, RetentionChoiceDecidesTheArchiveWidth) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int width;
    };
    const std::vector<Case> cases = {
        {"Esc keeps three years", {"ESC"}, 144},
        {"the offered five years", {"ENTER"}, 240},
        {"ten years", {"DOWN", "ENTER"}, 480},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(m.c("QARO"));
        m.clear_screens();
        sample();
        std::vector<std::string> keys = c.keys;
        keys.insert(keys.end(), 8, "ESC");   // any other step's question or message
        auto r = m.migrate("QARO", keys);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
        const std::string screens = m.screens();
        EXPECT_NE(screens.find("Czas przechowywania danych:"), std::string::npos);
        EXPECT_NE(screens.find("w archiwum przez okres 36 miesiecy."), std::string::npos) << screens;

        const std::string archive = dump(m.c("QARO"), {kTables[0]});
        const std::string fields = "NR_PRAC 5,NR_KL 1,SK_PLAC 2,ROK 4,MIES_BIEZ 2,NR_BIEZ 2,WARTOSCI " +
                                   std::to_string(c.width) + ",NR_LIST " + std::to_string(c.width / 2) + ",SUMA 12";
        EXPECT_NE(archive.find(fields), std::string::npos) << archive;
        const std::string tail = c.width == 144 ? "" : "+" + std::to_string(c.width - 144) + "z";
        EXPECT_NE(archive.find("    12|#|#A|2025|12|2z|150..185" + tail + "|" + std::to_string(c.width / 2) + "z|54\n"),
                  std::string::npos)
            << archive;
        EXPECT_EQ(tables(m.c("QARO"), 1), kOtherTables);
        expect_configuration_migrated();
        // The archive steps are carried out by one rebuild, named after the steps it stands for.
        const std::string steps = c.width == 144 ? "(UZUP_ARCHIW+MOD_STRARCHIW)" : "(MOD_ARCHIW+UZUP_ARCHIW+MOD_STRARCHIW)";
        EXPECT_NE(r.output.find(steps), std::string::npos) << steps << r.output;
    }
}

// A second migration over the migrated company asks nothing and changes none of these tables
// and files (the permission table is copied again, to the same bytes).
TEST_F(MigrationArchiveTest, SecondMigrationAsksNothingAndChangesNothing) {
    sample();
    std::vector<std::string> keys = {"DOWN", "ENTER"};
    keys.insert(keys.end(), 8, "ESC");
    auto r = m.migrate("QARO", keys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(tables(m.c("QARO")), std::string(kArchiveTenYears) + kOtherTables);

    std::vector<std::string> names = {"place.xpf", "kadry.xpf", "bank.xpf", "podatek.xpf", "zus.xpf"};
    for (auto t : kTables) names.push_back(t);
    const auto once = files(names);
    m.clear_screens();
    r = m.migrate("QARO", std::vector<std::string>(8, "ESC"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(m.screens().find("Czas przechowywania danych:"), std::string::npos);
    EXPECT_EQ(files(names), once);
    for (const char* step : {"MOD_ARCHIW", "UZUP_ARCHIW", "MOD_STRARCHIW", "(MOD_ARCH_ALG)", "(MOD_DOKUMENT_DBF)",
                             "(MOD_DANE_WE)", "(NEW_DANE_WE)", "(BADKASA)"})
        EXPECT_EQ(r.output.find(step), std::string::npos) << step << r.output;
    EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
}

// What an installed system may lack or hold damaged, and what the migration says about it.
TEST_F(MigrationArchiveTest, MissingAndDamagedInputs) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> prepare;
        const char* problem;                 // the warning qarotool prints ("" for none: exit code 0)
        std::vector<std::string> unchanged;  // files left byte for byte
    };
    const std::vector<Case> cases = {
        {"a company without the payroll module",
         [](Machine& m) {
             for (const char* f : {"FIRMA.ARC/ARCHIW.DBF", "FIRMA.ARC/ARCH_ALG.DBF", "place/DANE_WE.DBF", "place/KASA.DBF",
                                   "place.xpf", "zus.xpf"})
                 fsys::remove(m.c("QARO/" + std::string(f)));
         },
         "", {"oper/UPR_OPC.DBF"}},
        {"a damaged archive",
         [](Machine& m) { write_file(m.c("QARO/FIRMA.ARC/ARCHIW.DBF"), "uszkodzone archiwum"); },
         "warning: Wystapil problem podczas otwierania bazy ARCHIW !", {"FIRMA.ARC/ARCHIW.DBF"}},
        {"a damaged configuration file",
         [](Machine& m) { write_file(m.c("QARO/zus.xpf"), "uszkodzony plik"); },
         "warning: Nie mozna odczytac pliku konfiguracji zus.xpf", {"zus.xpf"}},
        {"a damaged shipped document list",
         [](Machine& m) { write_file(m.c("QARO/MODYFIK/DOKUMENT.DBF"), "uszkodzona lista"); },
         "warning: Nie mozna otworzyc bazy MODYFIK\\DOKUMENT.DBF", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(m.c("QARO"));
        m.clear_screens();
        sample();
        c.prepare(m);
        const auto before = files(c.unchanged);
        auto r = m.migrate("QARO", std::vector<std::string>(12, "ESC"));
        // A migration that left something as it was and said so completed with warnings.
        ASSERT_EQ(r.exit_code, *c.problem ? 1 : 0) << r.output;
        if (*c.problem) {
            EXPECT_NE(r.output.find(c.problem), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("completed with 1 warning\n"), std::string::npos) << r.output;
        } else {
            EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
            EXPECT_EQ(m.screens().find("Czas przechowywania danych:"), std::string::npos);
        }
        EXPECT_EQ(files(c.unchanged), before);
        EXPECT_EQ(r.output.find("(BADKASA)") != std::string::npos, fsys::exists(m.c("QARO/place/KASA.DBF")));
    }
}

// The previous version installed from its CD (its sample company brings the two cash-office
// sample entries), then updated from the current CD choosing ten years: the update leaves the
// same tables as qarotool migrate, and a second update asks nothing more about the archive.
TEST_F(MigrationArchiveTest, FullUpdateThroughTheInstaller) {
    auto r = run({bin("qarotool"), "sample-medium", m.cd(), "--old"}, m.root());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, {"\"Biuro Rachunkowe\"", "ENTER", "ENTER"});
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(dump(m.c("QARO"), {"place/KASA.DBF"}).find(" F|1|Przykladowo|00-001|Przykladowo|Kasowa|1||11 1111"),
              std::string::npos);

    fsys::remove_all(m.cd());
    fsys::create_directories(m.cd());
    r = m.make_cd();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    m.clear_screens();
    std::vector<std::string> keys = {"# ten years", "DOWN", "ENTER"};
    keys.insert(keys.end(), 20, "ENTER");
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, keys);
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(m.screens().find("Czas przechowywania danych:"), std::string::npos);
    EXPECT_FALSE(fsys::exists(m.c("QARO/MODYFIK")));
    EXPECT_EQ(tables(m.c("QARO")), std::string(kArchiveTenYears) + kOtherTables);
    expect_configuration_migrated();

    m.clear_screens();
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, std::vector<std::string>(20, "ENTER"));
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(m.screens().find("Czas przechowywania danych:"), std::string::npos);
    EXPECT_EQ(dump(m.c("QARO"), {kTables[0]}), kArchiveTenYears);
}

}  // namespace
}  // namespace qaro::scenario
