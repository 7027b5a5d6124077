/*
 * Tests M2X_E, which turns legacy variable files under a main directory into the current format.
 * In that directory and its immediate subdirectories, each .MEM file becomes an upper-cased .XPF,
 * and listed SPEC files and PRINTER .DRU files are rewritten in place. Each setup puts PLACE.DBN
 * in the root; a directory without it is refused with a message and left untouched. A legacy file
 * that cannot be deleted stops the walk by throwing LeaveSequence.
 */
#include "xinstal/conversion_walk.h"

#include <map>

#include "services/leave_sequence.h"
#include "mem_builder.h"
#include "variable_files/variable_store.h"
#include "values/variable_text.h"
#include "xinstal_sandbox.h"

namespace qaro {
namespace {

using test::mem_file;
using test::mem_number;
using test::mem_text;

class Walk : public test::XinstalSandbox {
protected:
    // Reads an .XPF back through restore_variables and prints one variable_line per variable. A
    // read failure returns "unreadable: " plus the error, so a mismatch shows why.
    std::string saved(const std::string& dos_path) {
        VariableSet set;
        std::string error;
        if (!restore_variables("C:\\" + dos_path, &error, set)) return "unreadable: " + error;
        std::string s;
        for (auto* v : set.all()) s += variable_line(*v) + "\n";
        return s;
    }
    // Every file of the tree (relative host path -> content).
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> t;
        for (auto& e : std::filesystem::recursive_directory_iterator(root()))
            if (e.is_regular_file()) t[std::filesystem::relative(e.path(), root()).string()] = get(
                std::filesystem::relative(e.path(), root()).string());
        return t;
    }

    // An installed system in C:\QARO.
    void make_system() {
        put("QARO\\PLACE.DBN", "catalog");
        put("QARO\\konfig.mem", mem_file(mem_text("FIRMA", "Alfa")));
        // The extension is not .MEM, so the walk leaves the file as it was.
        put("QARO\\NOTES.TXT", mem_file(mem_number("NOT", 1)));   // not a .MEM name: left alone
        // .MEMO ends in MEM but is a different extension, so it stays.
        put("QARO\\LONG.MEMO", mem_file(mem_number("NOT", 2)));
        // PODATEK.PLT and ZAS.ZUS are converted under their own names, while OTHER.PLT in the same
        // directory is not.
        put("QARO\\SPEC\\PODATEK.PLT", mem_file(mem_number("PROG", 85528)));
        put("QARO\\SPEC\\ZAS.ZUS", mem_file(mem_number("ZAS", 1)));
        put("QARO\\SPEC\\OTHER.PLT", mem_file(mem_number("OTHER", 1)));   // not on the list
        put("QARO\\SPEC\\S.MEM", mem_file(mem_number("S", 1)));
        put("QARO\\PRINTER\\EPSON.DRU", mem_file(mem_text("INIT", "\x1B@")));
        put("QARO\\PRINTER\\NOTE.TXT", "note");
        put("QARO\\DATA\\A.MEM", mem_file(mem_number("A", 1)));
        // An existing A.XPF makes the walk delete A.MEM without converting it.
        put("QARO\\DATA\\A.XPF", "newer current file");
        // Holds no variable, so no target is written and the legacy file still goes.
        put("QARO\\DATA\\E.MEM", "\x1A");
        // Two levels down, so it is outside the walk.
        put("QARO\\DATA\\DEEP\\D.MEM", mem_file(mem_number("D", 1)));
        // A directory named like W.MEM's target makes that write fail.
        mkdir("QARO\\DATA\\W.XPF");   // a directory where the output should go
        put("QARO\\DATA\\W.MEM", mem_file(mem_number("W", 1)));
        // A .DRU file already in the current format.
        VariableSet hp;
        hp.set("INIT", Value("\x1B" "E"));
        ASSERT_TRUE(save_variables("C:\\QARO\\PRINTER\\HP.DRU", "*", "", hp));
    }
};

TEST_F(Walk, ConvertsTheMainDirectoryAndItsSubdirectories) {
    make_system();
    const std::string hp = get("QARO\\PRINTER\\HP.DRU");

    ASSERT_TRUE(M2X_E(Value("C:\\QARO")));

    EXPECT_FALSE(exists("QARO\\konfig.mem"));
    EXPECT_EQ(saved("QARO\\KONFIG.XPF"), "FIRMA C \"Alfa\"\n");
    EXPECT_EQ(get("QARO\\NOTES.TXT"), mem_file(mem_number("NOT", 1)));
    EXPECT_EQ(get("QARO\\LONG.MEMO"), mem_file(mem_number("NOT", 2)));

    EXPECT_EQ(saved("QARO\\SPEC\\PODATEK.PLT"), "PROG N 85528\n");
    EXPECT_EQ(saved("QARO\\SPEC\\ZAS.ZUS"), "ZAS N 1\n");
    EXPECT_EQ(get("QARO\\SPEC\\OTHER.PLT"), mem_file(mem_number("OTHER", 1)));
    EXPECT_EQ(saved("QARO\\SPEC\\S.XPF"), "S N 1\n");
    EXPECT_FALSE(exists("QARO\\SPEC\\S.MEM"));

    EXPECT_EQ(saved("QARO\\PRINTER\\EPSON.DRU"), "INIT C \"\\x1B@\"\n");
    EXPECT_EQ(get("QARO\\PRINTER\\HP.DRU"), hp);
    EXPECT_EQ(get("QARO\\PRINTER\\NOTE.TXT"), "note");

    // An existing target is kept and the legacy file deleted without converting it.
    EXPECT_EQ(get("QARO\\DATA\\A.XPF"), "newer current file");
    EXPECT_FALSE(exists("QARO\\DATA\\A.MEM"));
    // No variable: no target, the legacy file goes.
    EXPECT_FALSE(exists("QARO\\DATA\\E.MEM"));
    EXPECT_FALSE(exists("QARO\\DATA\\E.XPF"));
    // Deeper directories are not visited.
    EXPECT_EQ(get("QARO\\DATA\\DEEP\\D.MEM"), mem_file(mem_number("D", 1)));
    EXPECT_FALSE(exists("QARO\\DATA\\DEEP\\D.XPF"));
    // The target could not be written: the legacy file stays, the walk went on.
    EXPECT_EQ(get("QARO\\DATA\\W.MEM"), mem_file(mem_number("W", 1)));
    EXPECT_TRUE(shown("W.XPF"));
    // That is the only message: the missing SPEC files are passed over silently.
    EXPECT_EQ(waits().size(), 1u);

    EXPECT_EQ(variables().size(), 0u);
    EXPECT_EQ(get("QARO\\PLACE.DBN"), "catalog");
}

// SPEC and PRINTER are recognised by their exact upper-case names; other directories of those
// names in another case only have their .MEM files converted.
TEST_F(Walk, SpecialDirectoriesAreMatchedExactly) {
    // The lower-case spec and mixed-case Printer directories do not get the SPEC and PRINTER
    // handling; only S.MEM is converted.
    put("LOW\\PLACE.DBN", "catalog");
    put("LOW\\spec\\PODATEK.PLT", mem_file(mem_number("PROG", 1)));
    put("LOW\\spec\\S.MEM", mem_file(mem_number("S", 1)));
    put("LOW\\Printer\\LP.DRU", mem_file(mem_number("LP", 1)));
    ASSERT_TRUE(M2X_E(Value("C:\\LOW")));
    EXPECT_EQ(get("LOW\\spec\\PODATEK.PLT"), mem_file(mem_number("PROG", 1)));
    EXPECT_EQ(get("LOW\\Printer\\LP.DRU"), mem_file(mem_number("LP", 1)));
    EXPECT_EQ(saved("LOW\\spec\\S.XPF"), "S N 1\n");
    EXPECT_FALSE(exists("LOW\\spec\\S.MEM"));
}

TEST_F(Walk, SecondRunLeavesEverythingAsTheFirstLeftIt) {
    make_system();
    // The path is accepted with a trailing backslash as well as without one.
    ASSERT_TRUE(M2X_E(Value("C:\\QARO\\")));
    auto first = tree();
    ASSERT_TRUE(first.count("QARO/SPEC/PODATEK.PLT"));
    ASSERT_TRUE(first.count("QARO/PRINTER/EPSON.DRU"));
    // Files converted in the first run are not touched again, so the whole tree matches.
    ASSERT_TRUE(M2X_E(Value("C:\\QARO\\")));
    EXPECT_EQ(tree(), first);
}

TEST_F(Walk, RefusesAPathThatIsNoMainDirectory) {
    make_system();
    auto before = tree();
    struct Case {
        Value path;
        const char* message;
    } cases[] = {
        {Value(), "Brak "},
        {Value(""), "Brak "},
        {Value("   "), "Brak "},
        {Value(3), "Brak "},
        {Value("C:\\QARO\\DATA"), "Niepoprawna "},
        {Value("C:\\NOWHERE\\"), "Niepoprawna "},
    };
    for (auto& c : cases) {
        waits().clear();
        EXPECT_FALSE(M2X_E(c.path)) << value_text(c.path);
        EXPECT_EQ(waits().size(), 1u) << value_text(c.path);
        EXPECT_TRUE(shown(c.message)) << value_text(c.path);
        EXPECT_TRUE(shown("katalogu programu qaroVORANTA")) << value_text(c.path);
    }
    EXPECT_EQ(tree(), before);
}

TEST_F(Walk, LegacyFileThatCannotBeDeletedLeavesTheSequence) {
    put("RO\\PLACE.DBN", "catalog");
    for (const char* n : {"A", "B", "C", "D", "E", "F"}) put(std::string("RO\\") + n + ".MEM", mem_file(mem_number(n, 1)));
    // The read-only attribute makes deleting C.MEM fail after its conversion.
    ASSERT_TRUE(fs().set_attributes("C:\\RO\\C.MEM", attr::kReadOnly));
    std::vector<std::string> order;
    // The order comes from the listing, which is the order the walk follows. The checks depend on
    // that order, not on the alphabet.
    for (auto& e : fs().list("C:\\RO\\*.MEM")) order.push_back(e.name.substr(0, 1));

    EXPECT_THROW(M2X_E(Value("C:\\RO")), LeaveSequence);
    EXPECT_TRUE(shown("Blad w kasowaniu zbioru:C:\\RO\\C.MEM"));

    // What came before the failure stays converted, nothing after it was looked at.
    bool before = true;
    for (auto& n : order) {
        SCOPED_TRACE(n);
        // C.XPF exists while C.MEM stays, so the target is written before the legacy file is
        // deleted.
        if (n == "C") {
            EXPECT_TRUE(exists("RO\\C.MEM"));
            EXPECT_EQ(saved("RO\\C.XPF"), "C N 1\n");
            before = false;
        } else if (before) {
            EXPECT_FALSE(exists("RO\\" + n + ".MEM"));
            EXPECT_EQ(saved("RO\\" + n + ".XPF"), n + " N 1\n");
        } else {
            EXPECT_TRUE(exists("RO\\" + n + ".MEM"));
            EXPECT_FALSE(exists("RO\\" + n + ".XPF"));
        }
    }
}

TEST(WalkNames, ExtensionAndTargetName) {
    // The match ignores case and needs a name before the extension. The last extension must match
    // exactly, so .MEMO fails.
    EXPECT_TRUE(has_extension("konfig.mem", ".MEM"));
    EXPECT_TRUE(has_extension("A.B.MEM", ".MEM"));
    EXPECT_FALSE(has_extension("X.MEMO", ".MEM"));
    EXPECT_FALSE(has_extension("MEM", ".MEM"));
    EXPECT_FALSE(has_extension("X.DRU", ".MEM"));
    EXPECT_TRUE(has_extension("epson.Dru", ".DRU"));
    EXPECT_EQ(xpf_target_name("C:\\QARO\\", "konfig.mem"), "C:\\QARO\\KONFIG.XPF");
    // Only the last extension is replaced, and the whole name is upper-cased.
    EXPECT_EQ(xpf_target_name("C:\\QARO\\DATA\\", "a.b.mem"), "C:\\QARO\\DATA\\A.B.XPF");
}

}  // namespace
}  // namespace qaro
