// The dictionary, the leave types, the personnel and insurance settings and the declaration
// header of the sample system after qarotool migrate and after a full update through qarovor,
// read back with an independent DBF reader (python3-dbf) and qarotool xpf.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// Prints, for each argument PATH:FIELD,FIELD..., the table's name, its record count and one line
// per record: "*" for a record marked deleted, then the named fields right-trimmed, joined by "|".
// A field list "-" prints the structure instead.
const char* const kDump = R"(
import dbf, sys
for arg in sys.argv[1:]:
    path, fields = arg.rsplit(':', 1)
    t = dbf.Table(path, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', path.rsplit('/', 1)[-1], len(t))
    if fields == '-':
        print(' '.join(t.structure()))
    else:
        for r in t:
            print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(str(r[f.lower()]).rstrip() for f in fields.split(',')))
    t.close()
)";

// The sample's dictionary after the migration: the two leave entries marked, the duplicate of
// "A #" gone, the deleted record gone, DYREK and SEKR added in group A, the maternity leave in
// group "#", the "_ak" entry under ", K", SYS1 renamed, KASA merged by the shipped-table phase.
const char* const kMigratedDictionary =
    "# SLOWNIK.DBF 21\n"
    " # \"|UWYP|urlop wyp|_op\n"
    " # #|UZAD|urlop z`a`|_uw\n"
    " # $|UOKO|urlop okol|_au\n"
    " # %|UBEZ|urlop bezp|\n"
    " $ \"|PODST|podstawa|\n"
    " Z \"|ZUSE|emerytal.|_am\n"
    " Z #|ZUSR|rentowe|_al\n"
    " Z $|ZUSC|chorobowe|_an\n"
    " Z %|ZUSW|wypadkowe|_ao\n"
    " Z &|ZUSZ|zdrowotne|_ap\n"
    " Z '|ZUSF|FP|_aw\n"
    " A \"|KIER|kierownik|\n"
    " A #|KSIEG|ksie`gowa|\n"
    " A $|PORT|portier|\n"
    " 9 1|SYS1|nowa|\n"
    " 9 2|SYS2|systemowa|\n"
    " A %|DYREK|dyrektor|\n"
    " A &|SEKR|sekretar.|\n"
    " # &|UMAC|urlop mac|_um\n"
    " , K|ZAKL|zakl`ad|_ak\n"
    " B \"|KASA|kasa|\n";

const char* const kMigratedLeaveTypes =
    "# URLOPY.DBF 5\n"
    " Urlop wypoczynkowy|_op|# \"\n"
    " Urlop na z`a`danie|_uw|# #\n"
    " Urlop okolicznos`ciowy|_au|# $\n"
    " Urlop bezpl`atny||# %\n"
    "*Urlop dawny|_op|X 9\n";   // a record marked deleted is not touched

const char* const kMigratedPersonnelSettings =
    "kadry_opis C \"Ustawienia kadrowe\"\n"
    "symbol_eta C \"\"\n"
    "symbol_ob C \"O 1\"\n"
    "symbol_obd C \"\"\n"
    "symbol_obu C \"\"\n"
    "symbol_u_1 C \"# \\x22# ## $\"\n"
    "symbol_ww N 2\n";

// Only ZSX_ variables: zus_wersja is gone; zsx_zus12 held the code of the entry marked _ao and
// zsx_pl12 held #B, so both are empty; zsx_zus13 and zsx_pl13 held other values and stay.
const char* const kMigratedInsuranceSettings =
    "zsx_dan39 C \"&6\"\n"
    "zsx_dan40 C \"&E\"\n"
    "zsx_dni11 C \"!\\x92\"\n"
    "zsx_dni20 C \"!\\x94\"\n"
    "zsx_dni3 C \"!\\x93\"\n"
    "zsx_dni33 C \"!\\x9F\"\n"
    "zsx_opis C \"Ustawienia ubezpieczen`\"\n"
    "zsx_pl12 C \"\"\n"
    "zsx_pl13 C \"#X\"\n"
    "zsx_pl3 C \"#;\"\n"
    "zsx_pl32 C \"#B\"\n"
    "zsx_pl33 C \"#D\"\n"
    "zsx_pl8 C \"#:\"\n"
    "zsx_pl9 C \"#<\"\n"
    "zsx_zus12 C \"\"\n"
    "zsx_zus13 C \"Q 9\"\n"
    "zsx_zus3 C \"Z \\x22\"\n"
    "zsx_zus32 C \"Z %\"\n"
    "zsx_zus33 C \"Z '\"\n"
    "zsx_zus8 C \"Z #\"\n"
    "zsx_zus9 C \"Z $\"\n";

const char* const kMigratedHeader = "deciphered \"System qaroVORANTA program POMOST, Biuro Rachunkowe /wer. 26.10\"";

// Esc at the questions of other steps (the archive's retention period, the template question),
// and any key at a message.
const std::vector<std::string> kOtherStepsKeys(10, "ESC");

// The files these steps write, below the system directory.
const std::vector<std::string> kFiles = {"SLOWNIK.DBF", "kadry/URLOPY.DBF", "kadry/kadry_pp.xpf", "SPEC/ZAS.ZUS",
                                         "pomost.xpf"};

class MigrationDictionaryTest : public ::testing::Test {
public:   // the case table's checks use the machine and the reader
    void SetUp() override { write_file(m.root() + "/dump.py", kDump); }

    void sample() {
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    // Tables as python3-dbf reads them: "rel/PATH.DBF:FIELD,FIELD" below `sys` (a host directory).
    std::string dump(const std::string& sys, const std::vector<std::string>& tables) {
        std::string cmd = "/usr/bin/python3 " + m.root() + "/dump.py";
        for (const auto& t : tables) cmd += " '" + sys + "/" + t + "'";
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

    // Checks everything the dictionary steps leave in the system directory `sys` (host path).
    void expect_migrated(const std::string& sys) {
        EXPECT_EQ(dump(sys, {"SLOWNIK.DBF:KOD,SKROT,MNEMO,PTRUP3"}), kMigratedDictionary);
        EXPECT_EQ(dump(sys, {"SLOWNIK.DBF:-"}),
                  "# SLOWNIK.DBF 21\n"
                  "kod C(3) skrot C(5) mnemo C(10) nazwa C(40) ptrup3 C(10) wart C(4) kod_kedu C(12)\n");
        auto dbf = run({bin("qarotool"), "dbf", sys + "/SLOWNIK.DBF", "--cp", "raw"}, m.root()).output;
        EXPECT_NE(dbf.find("KOD=[$ \"] SKROT=[PODST] MNEMO=[podstawa  ] NAZWA=[Podstawa wymiaru skl`adek               ] "
                           "PTRUP3=[          ] WART=[\\xE8\\x03\\x00\\x00]"),
                  std::string::npos)
            << dbf;
        EXPECT_NE(dbf.find("KOD=[A \"] SKROT=[KIER ] MNEMO=[kierownik ] NAZWA=[Kierownik dzial`u                       ] "
                           "PTRUP3=[          ] WART=[    ] KOD_KEDU=[KEDU0001    ]"),
                  std::string::npos)
            << dbf;
        EXPECT_EQ(dump(sys, {"kadry/URLOPY.DBF:NAZWA,PTRUP3,KOD_SL"}), kMigratedLeaveTypes);
        EXPECT_EQ(m.xpf(sys + "/kadry/kadry_pp.xpf"), kMigratedPersonnelSettings);
        EXPECT_EQ(m.xpf(sys + "/SPEC/ZAS.ZUS"), kMigratedInsuranceSettings);
        EXPECT_NE(m.xpf(sys + "/pomost.xpf").find(kMigratedHeader), std::string::npos) << m.xpf(sys + "/pomost.xpf");
        // The temporary indexes are gone.
        EXPECT_FALSE(fsys::exists(sys + "/SLOWNIK.NTX"));
        EXPECT_FALSE(fsys::exists(sys + "/MODYFIK/_sl.ntx"));
        EXPECT_FALSE(fsys::exists(sys + "/MODYFIK/slownik.ntx"));
    }

    std::map<std::string, std::string> contents(const std::string& sys) {
        std::map<std::string, std::string> out;
        for (const auto& f : kFiles) out[f] = read_file(sys + "/" + f);
        return out;
    }

    Machine m;
};

TEST_F(MigrationDictionaryTest, MigrationOfTheSampleAndASecondOneThatChangesNothing) {
    sample();
    auto r = m.migrate("QARO", kOtherStepsKeys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("SLOWNIK.DBF                  changed (ZMIEN_SLOWNIK)"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("kadry\\URLOPY.DBF             changed (MOD_URLOPY)"), std::string::npos) << r.output;
    expect_migrated(m.c("QARO"));

    const auto once = contents(m.c("QARO"));
    r = m.migrate("QARO", kOtherStepsKeys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(contents(m.c("QARO")), once);
    for (const char* step : {"(ZMIEN_SLOWNIK)", "(MOD_URLOPY)", "(MOD_SLOWNIK)"})
        EXPECT_EQ(r.output.find(step), std::string::npos) << r.output;
}

// What is missing or damaged in an installed system, and what the migration says about it.
TEST_F(MigrationDictionaryTest, MissingAndDamagedInputs) {
    struct Case {
        const char* name;
        std::function<void(Machine&)> prepare;
        const char* problem;   // the warning qarotool prints ("" for none: exit code 0)
        std::function<void(MigrationDictionaryTest&)> check;
    };
    const std::vector<Case> cases = {
        {"a system without the declaration module", [](Machine& m) { fsys::remove(m.c("QARO/pomost.xpf")); },
         "warning: Brak pliku: \"POMOST.XPF\"",
         [](MigrationDictionaryTest& t) { EXPECT_FALSE(fsys::exists(t.m.c("QARO/pomost.xpf"))); }},
        {"no personnel settings", [](Machine& m) { fsys::remove(m.c("QARO/kadry/kadry_pp.xpf")); },
         "warning: Brak pliku kadry_pp.mem !",
         [](MigrationDictionaryTest& t) {
             // The leave types are pointed all the same; no settings file is made.
             EXPECT_EQ(t.dump(t.m.c("QARO"), {"kadry/URLOPY.DBF:NAZWA,PTRUP3,KOD_SL"}), kMigratedLeaveTypes);
             EXPECT_FALSE(fsys::exists(t.m.c("QARO/kadry/kadry_pp.xpf")));
         }},
        {"damaged insurance settings", [](Machine& m) { write_file(m.c("QARO/SPEC/ZAS.ZUS"), "QXPF torn"); },
         "warning: Nie mozna odczytac pliku \"SPEC\\ZAS.ZUS\"",
         [](MigrationDictionaryTest& t) { EXPECT_EQ(read_file(t.m.c("QARO/SPEC/ZAS.ZUS")), "QXPF torn"); }},
        {"no shipped dictionary: only the duplicate codes go", [](Machine& m) { fsys::remove(m.c("QARO/MODYFIK/SL.NEW")); },
         "",
         [](MigrationDictionaryTest& t) {
             std::string d = t.dump(t.m.c("QARO"), {"SLOWNIK.DBF:KOD,SKROT,PTRUP3"});
             EXPECT_NE(d.find("# SLOWNIK.DBF 17\n"), std::string::npos) << d;   // 16 left, KASA merged
             EXPECT_NE(d.find(" # \"|UWYP|\n"), std::string::npos) << d;       // marks come with SL.NEW only
             EXPECT_EQ(d.find("MAGAZ"), std::string::npos) << d;
             EXPECT_EQ(d.find("DYREK"), std::string::npos) << d;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fsys::remove_all(m.c("QARO"));
        sample();
        c.prepare(m);
        m.clear_screens();
        auto r = m.migrate("QARO", kOtherStepsKeys);
        // A migration that left something as it was and said so completed with warnings.
        ASSERT_EQ(r.exit_code, *c.problem ? 1 : 0) << r.output;
        if (*c.problem) {
            EXPECT_NE(r.output.find(c.problem), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("warning:"), r.output.rfind("warning:")) << "one message: " << r.output;
        } else {
            EXPECT_EQ(r.output.find("warning:"), std::string::npos) << r.output;
        }
        c.check(*this);
    }
}

// The previous version installed from its CD, then updated from the current one: the update's
// migration leaves the same dictionary and settings as qarotool migrate; a second update with the
// same CD changes none of them.
TEST_F(MigrationDictionaryTest, FullUpdateThroughTheInstaller) {
    auto r = run({bin("qarotool"), "sample-medium", m.cd(), "--old"}, m.root());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, {"\"Biuro Rachunkowe\"", "ENTER", "ENTER"});
    ASSERT_EQ(r.exit_code, 1) << r.output;
    ASSERT_TRUE(fsys::exists(m.c("QARO/SLOWNIK.DBF")));

    fsys::remove_all(m.cd());
    fsys::create_directories(m.cd());
    r = m.make_cd();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, std::vector<std::string>(20, "ENTER"));
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_FALSE(fsys::exists(m.c("QARO/MODYFIK")));
    expect_migrated(m.c("QARO"));

    const auto once = contents(m.c("QARO"));
    r = m.install({"K", "B", "C:\\QARO", "", "PBK"}, std::vector<std::string>(20, "ENTER"));
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(contents(m.c("QARO")), once);
}

}  // namespace
}  // namespace qaro::scenario
