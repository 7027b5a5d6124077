// Changes of installed tables in place (working copies) and their replacement by the new
// version's tables: the installed table is never half changed, its memo texts never lost.
#include <optional>

#include "migration_fixture.h"
#include "modyfik/field_list_rebuild.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/staged_table.h"
#include "dos/file_system.h"

namespace qaro::test {
namespace {

// Fixture for in-place table changes, adding helpers that read and copy the host files of the
// sandbox's C: drive below QARO.
class TableChangeTest : public MigrationTest {
protected:
    // Memo texts of the table `dbf` when read with the memo file `dbt` (host paths below C:\QARO).
    std::vector<std::string> texts_with(const std::string& dbf, const std::string& dbt) {
        // Both files are copied under one base name so that the table file is read with the given
        // memo file rather than with its own; this lets a kept copy of an old table be read
        // against the memo file as it is now.
        sandbox_.copy_host('C', "QARO/" + host_rel(dbf), "PAIR.DBF");
        sandbox_.copy_host('C', "QARO/" + host_rel(dbt), "PAIR.DBT");
        std::vector<std::string> out;
        std::string err;
        // If the open fails, the failure is recorded and an empty list is returned, so the
        // caller's comparison fails as well instead of crashing.
        auto t = DbfTable::open("C:\\PAIR.DBF", {true, true}, err);
        EXPECT_TRUE(t) << err;
        if (!t) return out;
        // Record numbers start at 1, and every memo field of every record is collected in field
        // order; with kMemo that gives exactly one text per record.
        for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
            t->go(r);
            for (std::size_t i = 0; i < t->structure().size(); ++i)
                if (t->structure()[i].type == 'M') out.push_back(t->get(static_cast<int>(i)).text());
        }
        return out;
    }
    // Only the named file is copied, not its memo file, so the copy still points at blocks of the
    // memo file left in place.
    void keep_copy(const std::string& from, const std::string& to) {
        sandbox_.copy_host('C', "QARO/" + host_rel(from), "QARO/" + to);
    }
    // Turns DOS separators into host ones, for example "kadry\\S.DBF" into "kadry/S.DBF", for use
    // after "QARO/".
    static std::string host_rel(std::string dos) {
        for (auto& c : dos)
            if (c == '\\') c = '/';
        return dos;
    }
};

// A short code plus one memo field, used wherever the tests need memo texts.
const Structure kMemo = {{"KOD", 'C', 3, 0}, {"OPIS", 'M', 10, 0}};

TEST_F(TableChangeTest, EditIsInvisibleUntilCommittedAndOldTextsSurviveIt) {
    table("kadry\\S.DBF", kMemo, {{{"KOD", Value("A")}, {"OPIS", Value("pierwszy opis")}}});
    keep_copy("kadry\\S.DBF", "OLD.DBF");
    MigrationState st = state();
    {
        // The edit works on a staged copy, and the installed table changes only when commit
        // succeeds.
        StagedTable edit(st, "kadry\\S.DBF", StagedTable::installed(), "S", "TEST");
        ASSERT_TRUE(edit.ready());
        WorkArea& a = edit.area();
        a.go_top();
        // The check after commit reads the pre-edit copy against the current memo file, so this
        // text must not overwrite the blocks of the old one.
        a.put("OPIS", Value("zmieniony"));   // fits the old blocks: still written elsewhere
        a.append_blank();
        a.put("KOD", Value("B"));
        // Nothing of it in the installed table yet.
        EXPECT_EQ(read_table("kadry\\S.DBF").records.size(), 1u);
        ASSERT_TRUE(edit.commit().ok());
    }
    auto t = read_table("kadry\\S.DBF");
    // Both the changed text and the appended record arrive together at commit.
    ASSERT_EQ(t.records.size(), 2u);
    EXPECT_EQ(t.records[0].text("OPIS"), "zmieniony");
    EXPECT_EQ(texts_with("OLD.DBF", "kadry\\S.DBT"), std::vector<std::string>{"pierwszy opis"});
    // One commit with several changes logs a single Changed event.
    ASSERT_EQ(st.events.size(), 1u);
    EXPECT_EQ(st.events[0].action, TableAction::Changed);
    // No working files matching ~Q*.* may remain in the table's directory after commit.
    EXPECT_TRUE(fs().list("kadry\\~Q*.*").empty());
}

// Leaving scope without commit discards a deletion, and a commit with nothing changed rewrites
// nothing and logs no event.
TEST_F(TableChangeTest, EditWithoutCommitOrWithoutChangeLeavesTheTableAlone) {
    table("S.DBF", kMemo, {{{"KOD", Value("A")}}});
    const std::string before = sandbox_.read_host('C', "QARO/S.DBF");
    MigrationState st = state();
    {
        StagedTable edit(st, "S.DBF", StagedTable::installed(), "S", "TEST");
        ASSERT_TRUE(edit.ready());
        edit.area().go_top();
        edit.area().delete_record();
    }   // abandoned
    {
        StagedTable edit(st, "S.DBF", StagedTable::installed(), "S", "TEST");
        ASSERT_TRUE(edit.commit().ok());   // nothing changed
    }
    // Byte equality of the host file shows that neither the abandoned deletion nor the empty
    // commit wrote to it.
    EXPECT_EQ(sandbox_.read_host('C', "QARO/S.DBF"), before);
    EXPECT_TRUE(st.events.empty());
    EXPECT_TRUE(fs().list("~Q*.*").empty());
    // The alias used by both edits is released when they end.
    EXPECT_FALSE(work_areas().find("S"));
    // A table that is absent gives an edit that is not ready, with NotFound as its status.
    StagedTable missing(st, "BRAK.DBF", StagedTable::installed(), "B", "TEST");
    EXPECT_FALSE(missing.ready());
    EXPECT_EQ(missing.status().kind, StatusKind::NotFound);
    EXPECT_EQ(waits(), 0u);
}

// A shipped table with a wider KOD replaces the installed one as a plain file copy.
TEST_F(TableChangeTest, ShippedTableReplacesTheInstalledOneKeepingItsDeletedRecords) {
    // The "*" entry marks the second shipped record as deleted.
    table("MODYFIK\\F.DBF", {{"KOD", 'C', 4, 0}}, {{{"KOD", Value("new1")}}, {{"KOD", Value("del")}, {"*", Value(true)}}});
    table("place\\F.DBF", {{"KOD", 'C', 2, 0}}, {{{"KOD", Value("u")}}});
    MigrationState st = state();
    EXPECT_TRUE(replace_table(st, "MODYFIK\\F.DBF", "place\\F.DBF", "TEST").ok()) << screens();
    EXPECT_EQ(sandbox_.read_host('C', "QARO/place/F.DBF"), sandbox_.read_host('C', "QARO/MODYFIK/F.DBF"));
    // The deleted flag survives because the file is copied byte for byte.
    EXPECT_TRUE(read_table("place\\F.DBF").records.at(1).deleted);
    // A shipped table that is missing keeps the installed one; a missing installed one is created.
    EXPECT_EQ(replace_table(st, "MODYFIK\\G.DBF", "place\\F.DBF", "TEST").kind, StatusKind::NotFound);
    EXPECT_TRUE(replace_table(st, "MODYFIK\\F.DBF", "bank\\F.DBF", "TEST").ok());
    EXPECT_TRUE(exists("bank\\F.DBF"));
    // Only the successful replacement and the creation in bank are logged; the NotFound call adds
    // no event.
    EXPECT_EQ(st.events.size(), 2u);
}

// The shipped table over one with texts of its own: it ends with the shipped memo file alone (the
// states between, where the installed blocks are kept for the table still in place, are checked
// at every file operation by the crash-safety test).
TEST_F(TableChangeTest, ShippedTableEndsWithTheShippedMemoAlone) {
    // Shipped texts: a short one, none at all, and one of 600 characters.
    table("MODYFIK\\M.DBF", kMemo,
          {{{"KOD", Value("N1")}, {"OPIS", Value("nowy tekst")}}, {{"KOD", Value("N2")}}, {{"KOD", Value("N3")}, {"OPIS", Value(std::string(600, 'n'))}}});
    // The installed texts include one of 900 characters, so its memo file holds blocks the shipped
    // one lacks.
    table("M.DBF", kMemo, {{{"KOD", Value("S1")}, {"OPIS", Value(std::string(900, 's'))}}, {{"KOD", Value("S2")}, {"OPIS", Value("stary")}}});
    keep_copy("M.DBF", "OLD.DBF");
    MigrationState st = state();
    ASSERT_TRUE(replace_table(st, "MODYFIK\\M.DBF", "M.DBF", "TEST").ok());
    // Reading through the memo file in place gives the shipped texts, with an empty string for the
    // record without one.
    EXPECT_EQ(texts_with("M.DBF", "M.DBT"), (std::vector<std::string>{"nowy tekst", "", std::string(600, 'n')}));
    // The memo file and the table file in place are identical to the shipped ones, so no installed
    // block is left in them.
    EXPECT_EQ(sandbox_.read_host('C', "QARO/M.DBT"), sandbox_.read_host('C', "QARO/MODYFIK/M.DBT"));
    EXPECT_EQ(sandbox_.read_host('C', "QARO/M.DBF"), sandbox_.read_host('C', "QARO/MODYFIK/M.DBF"));
    EXPECT_TRUE(fs().list("~Q*.*").empty());
    EXPECT_TRUE(st.problems.empty());
}

TEST_F(TableChangeTest, DamagedShippedTableIsReportedAndTheInstalledOneKept) {
    // A shipped file that cannot be read as a table.
    sandbox_.write_host('C', "QARO/MODYFIK/D.DBF", std::string("\x03\x7a\x01\x01", 4) + "smieci");
    table("D.DBF", {{"KOD", 'C', 2, 0}}, {{{"KOD", Value("u")}}});
    const std::string before = sandbox_.read_host('C', "QARO/D.DBF");
    MigrationState st = state();
    EXPECT_EQ(replace_table(st, "MODYFIK\\D.DBF", "D.DBF", "TEST").kind, StatusKind::Damaged);
    // The damaged shipped path is shown to the user.
    EXPECT_TRUE(shown("MODYFIK\\D.DBF"));
    // The installed table is left byte for byte as it was.
    EXPECT_EQ(sandbox_.read_host('C', "QARO/D.DBF"), before);
}

// One case for field_list_change; `after` is the expected target structure.
struct FieldListCase {
    const char* name;
    Structure before;
    std::vector<FieldListRow> rows;
    bool widening_only;
    Structure after;   // empty: no change
};

// field_list_change only computes the change from the rows and the given structure; no file is
// touched.
TEST_F(TableChangeTest, FieldListRebuildAddsAfterTheNamedFieldOrWidens) {
    const FieldDef kl = {"NR_KL", 'C', 1, 0};
    const FieldDef kedu = {"KOD_KEDU", 'C', 12, 0};
    const std::vector<FieldListCase> cases = {
        {"inserted after the named field", {{"A", 'C', 2, 0}, {"NR_PRAC", 'C', 5, 0}, {"B", 'N', 3, 0}}, {{kl, "NR_PRAC", {}}}, false,
         {{"A", 'C', 2, 0}, {"NR_PRAC", 'C', 5, 0}, kl, {"B", 'N', 3, 0}}},
        {"appended without that field", {{"A", 'C', 2, 0}}, {{kl, "NR_PRAC", {}}}, false, {{"A", 'C', 2, 0}, kl}},
        {"appended with no name given", {{"A", 'C', 2, 0}}, {{kl, "", {}}}, false, {{"A", 'C', 2, 0}, kl}},
        {"narrower character field widened in place", {{"KOD_KEDU", 'C', 6, 0}, {"A", 'C', 1, 0}}, {{kedu, "", {}}}, true,
         {kedu, {"A", 'C', 1, 0}}},
        {"wide enough: no change", {{"KOD_KEDU", 'C', 12, 0}}, {{kedu, "", {}}}, true, {}},
        {"widening only adds nothing", {{"A", 'C', 1, 0}}, {{kedu, "", {}}}, true, {}},
        {"logical field is not widened", {{"NR_KL", 'L', 1, 0}}, {{{"NR_KL", 'C', 2, 0}, "", {}}}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FieldListRebuild r;
        r.rows = c.rows;
        r.widening_only = c.widening_only;
        const StructureChange got = field_list_change(r, c.before);
        // An empty `after` expects an empty change; otherwise only the target is compared.
        if (c.after.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            EXPECT_FALSE(got.empty());
            EXPECT_EQ(got.target, c.after);
        }
    }
}

// A real rebuild inserts NR_KL after NR_PRAC and fills it from each old record, then a second run
// finds nothing to do.
TEST_F(TableChangeTest, FieldListRebuildFillsAddedFieldsAndSecondRunChangesNothing) {
    table("FIRMA.ARC\\A.DBF", {{"NR_PRAC", 'C', 5, 0}, {"SK_PLAC", 'C', 2, 0}},
          {{{"NR_PRAC", Value("1")}, {"SK_PLAC", Value("!A")}}, {{"NR_PRAC", Value("2")}, {"SK_PLAC", Value("#B")}}});
    // The catalog record places A in the archive directory, so table_file resolves "A.DBF" to
    // FIRMA.ARC\A.DBF.
    MigrationState st = state({{"A", sample::path::kArchive, "A"}});
    FieldListRebuild r;
    r.file = table_file(st, "A.DBF").value();
    r.alias = "ARCHIW";
    r.temp_alias = "ARC_NEW";
    r.window_text = "modyfikacja bazy archiw";
    // The fill function gets the old record's work area, so "!A" gives "!" and "#B" gives "#".
    r.rows = {{{"NR_KL", 'C', 1, 0}, "NR_PRAC", [](WorkArea& from) { return Value(from.get("SK_PLAC").text().substr(0, 1)); }}};
    EXPECT_TRUE(field_list_rebuild(st, r));
    auto t = read_table("FIRMA.ARC\\A.DBF");
    ASSERT_EQ(t.structure.at(1).name, "NR_KL");
    EXPECT_EQ(t.records.at(0).text("NR_KL"), "!");
    EXPECT_EQ(t.records.at(1).text("NR_KL"), "#");
    const std::string after = sandbox_.read_host('C', "QARO/FIRMA.ARC/A.DBF");
    // With NR_KL already present the rebuild reports false and leaves the file's bytes unchanged.
    EXPECT_FALSE(field_list_rebuild(st, r));
    EXPECT_EQ(sandbox_.read_host('C', "QARO/FIRMA.ARC/A.DBF"), after);
}

// The last guard behind the catalog's checks: a path that is not a plain path under the system
// directory is neither looked at, opened, changed nor written, whatever step asks for it.
TEST_F(TableChangeTest, FilesOutsideTheSystemDirectoryAreNeverTouched) {
    table("MODYFIK\\A.DBF", {{"NR_PRAC", 'C', 5, 0}}, {{{"NR_PRAC", Value("    0")}}});
    // Tables are created both at the drive root and in the system directory, going around every
    // guard.
    for (const char* outside : {"C:\\X.DBF", "C:\\QARO\\X.DBF"}) {
        std::string err;
        ASSERT_TRUE(DbfTable::create(outside, {{"NR_PRAC", 'C', 5, 0}}, err)) << err;
    }
    const std::string before = sandbox_.read_host('C', "X.DBF");
    MigrationState st = state();
    // A parent path, an absolute path with a drive, a rooted path, and a drive-relative path.
    for (const char* path : {"..\\X.DBF", "C:\\X.DBF", "\\X.DBF", "C:X.DBF"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(present(path));
        EXPECT_FALSE(open_table(st, path, "OBCA"));
        StagedTable edit(st, path, StagedTable::installed(), "OBCA", "TEST");
        EXPECT_FALSE(edit.ready());
        EXPECT_FALSE(replace_table(st, "MODYFIK\\A.DBF", path, "TEST").ok());
        // A refused source must not be read, so B.DBF must not appear; it is checked after the
        // loop.
        EXPECT_FALSE(replace_table(st, path, "MODYFIK\\B.DBF", "TEST").ok());   // nor read from there
        EXPECT_FALSE(install_file_copy(st, "MODYFIK\\A.DBF", path).ok());
    }
    EXPECT_EQ(sandbox_.read_host('C', "X.DBF"), before);
    EXPECT_FALSE(present("MODYFIK\\B.DBF"));
    // One warning per path, however often it was asked for.
    EXPECT_FALSE(st.stopped());
    // Exactly one title per path, in the order the paths were first refused, even though each path
    // was asked for several times in the loop.
    EXPECT_EQ(titles(st), (std::vector<std::string>{"Odmowa doste`pu do pliku spoza katalogu systemu: ..\\X.DBF",
                                                     "Odmowa doste`pu do pliku spoza katalogu systemu: C:\\X.DBF",
                                                     "Odmowa doste`pu do pliku spoza katalogu systemu: \\X.DBF",
                                                     "Odmowa doste`pu do pliku spoza katalogu systemu: C:X.DBF"}));
    EXPECT_TRUE(st.events.empty());
    // The relative name resolves inside the system directory, where the second X.DBF was created.
    EXPECT_TRUE(present("X.DBF"));   // the system's own table of that name stays reachable
}

TEST_F(TableChangeTest, PathLookupFollowsTheCatalogAndNeverLeavesThePathList) {
    // The sample's path list and three records more: 8 a directory above the system directory, 9
    // a name without its backslash, 10 blank (the system directory).
    MigrationState st = state({{"MAIN        ", 3, "MAIN"},
                               {"ARCHIW", -4, "ARCHIW"},
                               {"PRZEDS", 0, "PRZEDS"},
                               {"JEDEN", 1, "JEDEN"},
                               {"DALEKO", 40, "DALEKO"},
                               {"UMOWY", 8, "UMZLEC"},
                               {"WYZEJ", 9, "WYZEJ"},
                               {"BEZ_KRESKI", -10, "BEZ_KRESKI"},
                               {"PUSTY", 11, "PUSTY"}});
    // Added to the sample's path list: an entry above the system directory padded with blanks, a
    // bare name without a backslash, and a blank entry.
    st.place_dbp.push_back("..\\      ");
    st.place_dbp.push_back("kadry");
    st.place_dbp.push_back("     ");
    // Lookup ignores case and surrounding blanks, as "main" and " MAIN " show. A code with no
    // catalog record gives "", while a catalog record that resolves to no usable directory gives
    // nullopt.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"main", "kadry\\"}, {" MAIN ", "kadry\\"}, {"ARCHIW", "FIRMA.ARC\\"}, {"PRZEDS", ""},
        {"BRAK", ""}, {"umowy", "umzlec\\"}, {"PUSTY", ""},
        // No record for the code: nothing, never the system directory.
        {"JEDEN", std::nullopt}, {"DALEKO", std::nullopt},
        // A record that is no plain directory under the system directory.
        {"WYZEJ", std::nullopt}, {"BEZ_KRESKI", std::nullopt}};
    for (auto& [name, dir] : cases) EXPECT_EQ(PATH_TO_DBF(st, name), dir) << name;
    // table_file joins the looked-up directory and the file name, and passes on nullopt when the
    // lookup refuses.
    EXPECT_EQ(table_file(st, "ARCHIW.DBF"), "FIRMA.ARC\\ARCHIW.DBF");
    EXPECT_EQ(table_file(st, "JEDEN.DBF"), std::nullopt);
    // A state with an empty path list gives nullopt even for a code that has a catalog record.
    MigrationState empty;
    empty.place_dbn = {{"X", 2, "X"}};
    EXPECT_EQ(PATH_TO_DBF(empty, "X"), std::nullopt);
}

}  // namespace
}  // namespace qaro::test
