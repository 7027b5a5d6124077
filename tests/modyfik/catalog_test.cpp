// The catalog rebuild: installed entries with widened index definitions, the fragments' merge modes
// and company flag, the catalog renamed into place, the lookup and the path list; a catalog that
// cannot be opened stops the migration before anything is written.
#include "modyfik/catalog.h"

#include <memory>
#include <optional>

#include "migration_fixture.h"
#include "modyfik/modyfik.h"
#include "modyfik/path_lookup.h"
#include "support/fault_injection_file_system.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

using sample::Row;

Row entry(const char* name, int code, int priority, const char* alias = "", const std::string& key = "",
          bool sub = false) {
    return {{"BASE_NAME", Value(name)},   {"BASE_PATH", Value(code)},    {"INDEX_NAME", Value(name)},
            {"INDEX_KEY", Value(key)},    {"PODKATALOG", Value(sub)},    {"PRIORYTET", Value(priority)},
            {"BASE_ALIAS", Value(alias)}};
}

Row with(Row r, const char* field, Value v) {
    r.push_back({field, std::move(v)});
    return r;
}

// Fragments carry the catalog's fields with a wider INDEX_KEY and no UWAGI.
const Structure kFragment = {{"BASE_NAME", 'C', 12, 0}, {"BASE_PATH", 'N', 3, 0},  {"INDEX_NAME", 'C', 240, 0},
                             {"INDEX_KEY", 'C', 600, 0}, {"PODKATALOG", 'L', 1, 0}, {"PRIORYTET", 'N', 4, 0},
                             {"BASE_ALIAS", 'C', 10, 0}};

class CatalogTest : public MigrationTest {
protected:
    void catalog(const std::vector<Row>& rows) { table("place.dbn", sample::catalog_structure(), rows); }
    void path_list() {
        std::vector<Row> rows;
        for (const auto& p : sample::path_list()) rows.push_back({{"PATH_TEXT", Value(p)}});
        table("place.dbp", {{"PATH_TEXT", 'C', 40, 0}}, rows);
    }
    void fragment(const std::string& file, const std::vector<Row>& rows) { table("MODYFIK\\" + file, kFragment, rows); }
    std::string bytes(const std::string& rel) { return sandbox_.read_host('C', "QARO/" + rel); }

    // BASE_NAME (trimmed) of every record of the rewritten catalog, in file order.
    static std::vector<std::string> names(const TableContent& t) {
        std::vector<std::string> out;
        for (const auto& r : t.records) out.push_back(rtrim(r.text("BASE_NAME")) + (r.deleted ? "*" : ""));
        return out;
    }
    static const TableRecord& find(const TableContent& t, const std::string& name) {
        for (const auto& r : t.records)
            if (rtrim(r.text("BASE_NAME")) == name) return r;
        static TableRecord none;
        ADD_FAILURE() << name << " is not in the catalog";
        return none;
    }
    // No work table, index or temporary catalog is left behind.
    static void expect_no_work_files() {
        EXPECT_FALSE(exists("MODYFIK\\place.new"));
        EXPECT_FALSE(exists("MODYFIK\\place.ntx"));
        EXPECT_TRUE(fs().list("~Q*.*").empty());
    }
};

TEST_F(CatalogTest, FragmentsChangeAddAndRemoveEntriesAndTheCatalogIsRewrittenByPriority) {
    catalog({with(entry("PRZEDS", 0, 1, "PRZEDS", "NAZWA"), "UWAGI", Value("Konwersja ok")),
             with(entry("MAIN", 3, 20, "MAIN", "NR_PRAC"), "UWAGI", Value("moja uwaga")),
             entry("STARY", 4, 30, "STARY"),
             entry("UMOWY", 6, 40, "UMZLEC", "NR_UMOWY", true),
             with(entry("SKASOW", 2, 5, "SKASOW"), "*", Value(true)),
             entry("KONTA", 2, 12, "KONTA", "K"),
             entry("RACHUNKI", 8, 41, "UMZLEC", "NR", true)});
    path_list();
    const std::string long_key = std::string(500, 'K') + "+END";
    // Mode 0: MAIN changes except for its directory; an entry the catalog lacks is not added.
    fragment("mod.dbn", {entry("MAIN", 5, 15, "MAIN2", long_key), entry("NOWY0", 2, 2, "NOWY0")});
    // Mode 1: KONTA changes, KDR_20 is added with its own directory.
    fragment("kadry.dbn", {entry("KONTA", 7, 10, "KONTA", "KONTO"), entry("KDR_20", 3, 25, "KDR_20", "NR_PRAC", true)});
    // Mode 2: STARY goes; BRAK is not there.
    fragment("usunpl.dbn", {entry("STARY", 0, 0), entry("BRAK", 0, 0)});
    // A kept code 8 makes the entry no subdirectory; UMOWY keeps code 6 as stored (and the flag).
    fragment("umzlec.dbn", {entry("UMOWY", 8, 40, "UMZLEC", "NR_UMOWY", true), entry("RACHUNKI", 8, 41, "UMZLEC", "NR", true)});

    MigrationState st;
    ASSERT_TRUE(rebuild_catalog(st)) << screens();
    EXPECT_EQ(waits(), 0u) << screens();

    TableContent t = read_table("place.dbn");
    Structure wanted = sample::catalog_structure();
    wanted[2].width = 240;
    wanted[3].width = 800;
    EXPECT_EQ(t.structure, wanted);
    EXPECT_EQ(names(t), (std::vector<std::string>{"PRZEDS", "KONTA", "MAIN", "KDR_20", "UMOWY", "RACHUNKI"}));
    const TableRecord& main = find(t, "MAIN");
    EXPECT_EQ(main["BASE_PATH"].number(), 3);
    EXPECT_EQ(rtrim(main.text("INDEX_KEY")), long_key);
    EXPECT_EQ(rtrim(main.text("BASE_ALIAS")), "MAIN2");
    EXPECT_EQ(main["PRIORYTET"].number(), 15);
    EXPECT_EQ(rtrim(main.text("UWAGI")), "moja uwaga");   // a field the fragment lacks stays
    EXPECT_EQ(find(t, "KONTA")["BASE_PATH"].number(), 2);
    EXPECT_EQ(rtrim(find(t, "KONTA").text("INDEX_KEY")), "KONTO");
    EXPECT_EQ(find(t, "KDR_20")["BASE_PATH"].number(), 3);
    EXPECT_TRUE(find(t, "KDR_20")["PODKATALOG"].logical());
    EXPECT_TRUE(find(t, "UMOWY")["PODKATALOG"].logical());
    EXPECT_EQ(find(t, "UMOWY")["BASE_PATH"].number(), 6);
    EXPECT_FALSE(find(t, "RACHUNKI")["PODKATALOG"].logical());

    // The lookup: BASE_NAME order, code 6 read as 8.
    std::vector<std::string> lookup;
    for (const auto& e : st.place_dbn) lookup.push_back(rtrim(e.name) + ":" + std::to_string(e.path_code) + ":" + rtrim(e.alias));
    EXPECT_EQ(lookup, (std::vector<std::string>{"KDR_20:3:KDR_20", "KONTA:2:KONTA", "MAIN:3:MAIN2", "PRZEDS:0:PRZEDS",
                                                "RACHUNKI:8:UMZLEC", "UMOWY:8:UMZLEC"}));
    // The path list gets the contracts directory as its eighth record.
    std::vector<std::string> dirs;
    for (const auto& d : st.place_dbp) dirs.push_back(rtrim(d));
    std::vector<std::string> expected_dirs = sample::path_list();
    expected_dirs.push_back("umzlec\\");
    EXPECT_EQ(dirs, expected_dirs);
    EXPECT_EQ(read_table("place.dbp").records.size(), 8u);
    expect_no_work_files();

    // Rebuilt again from the rewritten catalog (already 240 and 800 wide): the same entries.
    MigrationState again;
    ASSERT_TRUE(rebuild_catalog(again));
    TableContent t2 = read_table("place.dbn");
    EXPECT_EQ(t2.structure, t.structure);
    ASSERT_EQ(t2.records.size(), t.records.size());
    for (std::size_t i = 0; i < t.records.size(); ++i) EXPECT_EQ(t2.records[i].fields, t.records[i].fields) << i;
    EXPECT_EQ(again.place_dbp.size(), 8u);
}

// ---------------------------------------------------------------- company flag

struct CompanyCase {
    const char* name;
    std::optional<int> przeds;   // the PRZEDS entry's code; none: no PRZEDS entry
    int code;                    // the added entry's code
    bool subdirectory;
};

class CompanyFlagTest : public CatalogTest, public ::testing::WithParamInterface<CompanyCase> {};

TEST_P(CompanyFlagTest, AddedEntryTakesTheCompanyDirectoryWhenItsCodeIsAboveZero) {
    const CompanyCase& c = GetParam();
    std::vector<Row> rows = {entry("MAIN", 3, 2)};
    if (c.przeds) rows.push_back(entry("PRZEDS", *c.przeds, 1));
    catalog(rows);
    path_list();
    fragment("fir.dbn", {entry("FIR_KONT", 5, 3, "FIR_KONT", "NR", true)});
    // Another fragment's added entry never takes the company's directory.
    fragment("zest.dbn", {entry("ZEST_RAP", 5, 4, "ZEST_RAP", "NR", true)});
    MigrationState st;
    ASSERT_TRUE(rebuild_catalog(st));
    TableContent t = read_table("place.dbn");
    EXPECT_EQ(find(t, "FIR_KONT")["BASE_PATH"].number(), c.code);
    EXPECT_EQ(find(t, "FIR_KONT")["PODKATALOG"].logical(), c.subdirectory);
    EXPECT_EQ(find(t, "ZEST_RAP")["BASE_PATH"].number(), 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyFlagTest,
                         ::testing::Values(CompanyCase{"NoCompanyEntry", std::nullopt, 5, true},
                                           CompanyCase{"CompanyInTheSystemDirectory", 0, 5, true},
                                           CompanyCase{"NegativeCompanyCode", -2, 5, true},
                                           CompanyCase{"CompanyInPlace", 3, 3, true},
                                           CompanyCase{"CompanyInTheContractsDirectory", 8, 8, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- bad input

// A catalog or path list without which no table can be found, and how it cannot be used.
struct UnusableCase {
    const char* name;
    const char* file;   // place.dbn or place.dbp
    enum How { Missing, NotATable, Held, Truncated, NoPathText } how;
};

class UnusableCatalogTest : public CatalogTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableCatalogTest, StopsTheMigrationBeforeAnythingIsWritten) {
    const UnusableCase& c = GetParam();
    catalog({entry("ZAKLAD", 0, 1), entry("MAIN", 3, 2)});
    path_list();
    fragment("kadry.dbn", {entry("KDR_20", 3, 25)});
    // A table the restructuring would rebuild, and an archive table step 3 would delete.
    table("ZAKLAD.DBF", {{"NR", 'C', 2, 0}}, {{{"NR", Value("01")}}});
    writer().structure_file("ZAKLAD", {{"NR", 'C', 4, 0}});
    table("FIRMA.ARC\\ARCH_PRZ.DBF", {{"NR", 'C', 2, 0}});
    const std::string host_file = std::string("QARO/") + c.file;
    std::unique_ptr<DbfTable> held;
    switch (c.how) {
    case UnusableCase::Missing: ASSERT_TRUE(fs().remove_file(c.file)); break;
    case UnusableCase::NotATable: sandbox_.write_host('C', host_file, "to nie jest tabela"); break;
    case UnusableCase::Held: {
        std::string err;
        held = DbfTable::open(c.file, {}, err);   // another program holds it
        ASSERT_TRUE(held) << err;
        break;
    }
    case UnusableCase::Truncated: {
        // The header counts seven records; the file ends inside the fourth.
        const std::string whole = bytes(c.file);
        sandbox_.write_host('C', host_file, whole.substr(0, whole.size() - 4 * 40));
        break;
    }
    case UnusableCase::NoPathText:
        table(c.file, {{"KATALOG", 'C', 40, 0}}, {{{"KATALOG", Value("kadry\\")}}});
        break;
    }
    const std::string catalog_before = exists("place.dbn") ? bytes("place.dbn") : "";
    const std::string list_before = exists("place.dbp") ? bytes("place.dbp") : "";
    const std::string table_before = bytes("ZAKLAD.DBF");

    MigrationState st;
    EXPECT_EQ(MODYFIK(st).ending, Ending::Stopped);
    held.reset();
    EXPECT_TRUE(shown(std::string("bazy ") + c.file)) << screens();
    EXPECT_EQ(titles(st), std::vector<std::string>{std::string("Nie mox`na otworzyc` bazy ") + c.file});
    EXPECT_NE(st.outcome().stop_reason().find(c.file), std::string::npos) << st.outcome().stop_reason();
    EXPECT_TRUE(st.events.empty());
    EXPECT_TRUE(st.place_dbn.empty());
    EXPECT_EQ(exists("place.dbn") ? bytes("place.dbn") : "", catalog_before);
    EXPECT_EQ(exists("place.dbp") ? bytes("place.dbp") : "", list_before);
    EXPECT_EQ(bytes("ZAKLAD.DBF"), table_before);
    EXPECT_TRUE(exists("FIRMA.ARC\\ARCH_PRZ.DBF"));
    // Nothing was looked for or made in the system directory on behalf of a table.
    EXPECT_EQ(fs().list("*.DBF").size(), 1u);
    expect_no_work_files();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableCatalogTest,
    ::testing::Values(UnusableCase{"CatalogMissing", "place.dbn", UnusableCase::Missing},
                      UnusableCase{"CatalogNotATable", "place.dbn", UnusableCase::NotATable},
                      UnusableCase{"CatalogHeldByAnotherProgram", "place.dbn", UnusableCase::Held},
                      UnusableCase{"PathListMissing", "place.dbp", UnusableCase::Missing},
                      UnusableCase{"PathListNotATable", "place.dbp", UnusableCase::NotATable},
                      UnusableCase{"PathListHeldByAnotherProgram", "place.dbp", UnusableCase::Held},
                      UnusableCase{"PathListTruncated", "place.dbp", UnusableCase::Truncated},
                      UnusableCase{"PathListWithoutPathText", "place.dbp", UnusableCase::NoPathText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogTest, FragmentThatCannotBeUsedIsReportedAndTheOthersApplied) {
    catalog({entry("PRZEDS", 0, 1)});
    path_list();
    sandbox_.write_host('C', "QARO/MODYFIK/kedu.dbn", "uszkodzony fragment");
    table("MODYFIK\\zest.dbn", {{"NAZWA", 'C', 12, 0}}, {{{"NAZWA", Value("BEZ_KLUCZA")}}});
    fragment("oper.dbn", {entry("OPER_LOG", 5, 51, "OPER_LOG")});
    MigrationState st;
    ASSERT_TRUE(rebuild_catalog(st));
    EXPECT_EQ(names(read_table("place.dbn")), (std::vector<std::string>{"PRZEDS", "OPER_LOG"}));
    EXPECT_EQ(st.problems.size(), 2u);
    EXPECT_TRUE(shown("MODYFIK\\kedu.dbn")) << screens();
    EXPECT_TRUE(shown("MODYFIK\\zest.dbn")) << screens();
}

// Names and path codes the lookup cannot use: each is warned of once, its table has no directory
// (never the system directory in its place), and nothing else changes. Codes count every record
// of the path list, deleted ones included.
TEST_F(CatalogTest, LookupProblemsAreWarnedOfOnceAndTheirTablesHaveNoDirectory) {
    catalog({entry("PRZEDS", 0, 1), entry("MAIN", 3, 2, "MAIN"), entry("KDR_10", -3, 3), entry("ARCHIW", 4, 4),
             entry("JEDEN", 1, 5), entry("DALEKO", 40, 6), entry("WYZEJ", 9, 7), entry("..\\STARY", 2, 8, "UMZLEC")});
    // The sample's seven directories, kadry\ (2) and stare\ (6) marked deleted, and one above
    // the system directory: eight records, so MOD_PLACE_DBP adds none.
    std::vector<Row> dirs;
    for (const auto& p : sample::path_list()) dirs.push_back({{"PATH_TEXT", Value(p)}});
    dirs[1].push_back({"*", Value(true)});
    dirs[5].push_back({"*", Value(true)});
    dirs.push_back({{"PATH_TEXT", Value("..\\")}});
    table("place.dbp", {{"PATH_TEXT", 'C', 40, 0}}, dirs);
    const std::string list_before = bytes("place.dbp");
    fragment("usunpl.dbn", {entry("NUL", 0, 0)});
    fragment("umzlec.dbn", {entry("..\\EVIL", 8, 70, "UMZLEC"), entry("C:EVIL", 8, 71, "UMZLEC"),
                            entry("UZ_RACH", 8, 72, "UMZLEC")});

    MigrationState st;
    ASSERT_TRUE(rebuild_catalog(st)) << st.outcome().stop_reason();
    EXPECT_EQ(titles(st), (std::vector<std::string>{
                               "Niedozwolona nazwa bazy \"NUL\" w pliku MODYFIK\\usunpl.dbn",
                               "Niedozwolona nazwa bazy \"..\\EVIL\" w pliku MODYFIK\\umzlec.dbn",
                               "Niedozwolona nazwa bazy \"C:EVIL\" w pliku MODYFIK\\umzlec.dbn",
                               "Niedozwolona nazwa bazy \"..\\STARY\" w pliku place.dbn",
                               "Niedozwolony katalog \"..\\\" w rekordzie 8 pliku place.dbp",
                               "Baza DALEKO: kod katalogu 40 nie wskazuje x`adnego rekordu pliku place.dbp",
                               "Baza JEDEN: kod katalogu 1 nie wskazuje x`adnego rekordu pliku place.dbp",
                               "Rekord 2 pliku place.dbp (kadry\\) jest oznaczony jako usunie`ty",
                           }));
    EXPECT_FALSE(st.stopped());
    for (const auto& p : st.problems) EXPECT_EQ(p.severity, Severity::Warning) << p.title();
    const std::vector<std::pair<const char*, std::optional<std::string>>> dirs_of = {
        {"MAIN", "kadry\\"}, {"KDR_10", "kadry\\"},       {"ARCHIW", "FIRMA.ARC\\"}, {"UZ_RACH", "umzlec\\"},
        {"PRZEDS", ""},       {"JEDEN", std::nullopt}, {"DALEKO", std::nullopt}, {"WYZEJ", std::nullopt}};
    for (const auto& [name, dir] : dirs_of) EXPECT_EQ(PATH_TO_DBF(st, name), dir) << name;
    std::vector<std::string> lookup;
    for (const auto& e : st.place_dbn) lookup.push_back(rtrim(e.name));
    EXPECT_EQ(lookup, (std::vector<std::string>{"ARCHIW", "DALEKO", "JEDEN", "KDR_10", "MAIN", "PRZEDS", "UZ_RACH", "WYZEJ"}));
    // The installed entry stays in the catalog for the suite; the fragments' entries never got in.
    EXPECT_EQ(names(read_table("place.dbn")),
              (std::vector<std::string>{"PRZEDS", "MAIN", "KDR_10", "ARCHIW", "JEDEN", "DALEKO", "WYZEJ", "..\\STARY", "UZ_RACH"}));
    EXPECT_EQ(st.place_dbp.size(), 8u);
    EXPECT_EQ(bytes("place.dbp"), list_before);
    expect_no_work_files();
}

// Going on with the installed catalog would apply no fragment and still delete the archive
// tables it lists: a rebuilt catalog that cannot be written stops the migration, and place.dbn is
// as it was.
TEST_F(CatalogTest, CatalogThatCannotBeWrittenStopsTheMigration) {
    catalog({entry("PRZEDS", 0, 1), entry("MAIN", 6, 2, "MAIN"), entry("ARCH_PRZ", 4, 3)});
    path_list();
    fragment("kadry.dbn", {entry("KDR_20", 3, 25)});
    table("FIRMA.ARC\\ARCH_PRZ.DBF", {{"NR", 'C', 2, 0}});
    const std::string before = bytes("place.dbn");
    const std::string list_before = bytes("place.dbp");
    auto faulty = std::make_unique<FaultInjectionFileSystem>(sandbox_.view());
    faulty->arm(1, FaultInjectionFileSystem::Fault::DiskFull);
    set_fs(std::move(faulty));

    MigrationState st;
    EXPECT_EQ(MODYFIK(st).ending, Ending::Stopped);
    EXPECT_TRUE(shown("place.dbn")) << screens();
    ASSERT_EQ(st.problems.size(), 1u);
    EXPECT_EQ(st.problems[0].title(), "Bl`a`d zapisu podczas modyfikacji bazy place.dbn");
    EXPECT_EQ(st.problems[0].severity, Severity::Stop);
    EXPECT_NE(st.outcome().stop_reason().find("the rebuilt catalog cannot be written"), std::string::npos)
        << st.outcome().stop_reason();
    EXPECT_EQ(bytes("place.dbn"), before);
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(bytes("place.dbp"), list_before);
    EXPECT_TRUE(exists("FIRMA.ARC\\ARCH_PRZ.DBF"));
    EXPECT_TRUE(st.place_dbn.empty());
    expect_no_work_files();
}

// The path list is brought up to date after the catalog was replaced: when it cannot be written
// the migration stops there too, saying that the catalog is already rebuilt, and deletes nothing.
TEST_F(CatalogTest, PathListThatCannotBeWrittenAfterTheCatalogStopsTheMigration) {
    catalog({entry("PRZEDS", 0, 1), entry("UMOWY", 8, 2, "UMZLEC")});
    path_list();   // seven records: the contracts directory is to be added
    table("FIRMA.ARC\\ARCH_PRZ.DBF", {{"NR", 'C', 2, 0}});
    const std::string list_before = bytes("place.dbp");
    auto faulty = std::make_unique<FaultInjectionFileSystem>(sandbox_.view());
    FaultInjectionFileSystem* disk = faulty.get();
    // The disk fails from the first change after the catalog is in place.
    disk->set_observer([disk](const FaultInjectionFileSystem::Operation& op) {
        if (op.kind == FaultInjectionFileSystem::Kind::Replace && upper(op.path).find("PLACE.DBN") != std::string::npos)
            disk->arm(op.number + 1, FaultInjectionFileSystem::Fault::Fail);
    });
    set_fs(std::move(faulty));

    MigrationState st;
    EXPECT_EQ(MODYFIK(st).ending, Ending::Stopped);
    EXPECT_EQ(titles(st), (std::vector<std::string>{
                              "Bl`a`d zapisu podczas modyfikacji bazy place.dbp",
                              "Modyfikacja danych zostal`a przerwana: nie mox`na uzupel`nic` pliku place.dbp"}))
        << screens();
    EXPECT_TRUE(shown("przebudowany")) << screens();
    EXPECT_NE(st.outcome().stop_reason().find("path list"), std::string::npos) << st.outcome().stop_reason();
    EXPECT_EQ(read_table("place.dbn").structure[3].width, 800);   // the catalog was rebuilt
    EXPECT_EQ(bytes("place.dbp"), list_before);
    EXPECT_TRUE(exists("FIRMA.ARC\\ARCH_PRZ.DBF"));
}

}  // namespace
}  // namespace qaro::test
