// The guard on names the migration reads from the catalog, its fragments and the path list: only
// plain DOS names under the system directory become parts of a file's path.
#include "modyfik/plain_name.h"

#include <gtest/gtest.h>

#include <string>

namespace qaro::test {
namespace {

struct NameCase {
    std::string text;
    bool path;        // is_plain_system_path
    bool table;       // is_plain_table_name
    bool directory;   // is_plain_directory
};

TEST(PlainNameTest, OnlyPlainDosNamesUnderTheSystemDirectoryPass) {
    const NameCase cases[] = {
        // What the suite's catalog and path list hold.
        {"MAIN", true, true, false},
        {"KEDU_OKR", true, true, false},
        {"UZ65", true, true, false},
        {"kadry\\", true, false, true},
        {"FIRMA.ARC\\", true, false, true},
        {"DANE\\2024\\", true, false, true},
        {"place\\PRZEDS.DBF", true, false, false},
        {"MODYFIK\\~QA1B2C3.TMP", true, false, false},
        {"$$$#(1)!", true, true, false},
        {"\x8D" "AC\x9D", true, true, false},   // code-page letters
        {"", false, false, true},                // the system directory itself
        // Beyond 8.3.
        {"KEDU_OKRES", false, false, false},
        {"A.DBFX", false, false, false},
        {"A.B.C", false, false, false},
        {".DBF", false, false, false},
        {"A.", false, false, false},
        {"FIRMA.ARC", true, false, false},       // a name with an extension is no table name
        {"kadry", true, true, false},            // a directory needs its backslash
        // Leaving the system directory or naming a place outside it.
        {"..\\EVIL", false, false, false},
        {"..\\", false, false, false},
        {"kadry\\..\\..\\EVIL", false, false, false},
        {"...", false, false, false},
        {"C:EVIL", false, false, false},
        {"C:\\EVIL\\", false, false, false},
        {"\\EVIL", false, false, false},
        {"\\\\SERWER\\DANE\\", false, false, false},
        {"/etc/passwd", false, false, false},
        {"kadry/MAIN", false, false, false},
        // Devices, wildcards, blanks, separators doubled, characters no DOS name holds.
        {"NUL", false, false, false},
        {"con.dbf", false, false, false},
        {"LPT1\\", false, false, false},
        {"COM9", false, false, false},
        {"COM0", true, true, false},
        {"UZ*", false, false, false},
        {"KEDU?", false, false, false},
        {"MAIN 2", false, false, false},
        {" MAIN", false, false, false},
        {"kadry\\\\", false, false, false},
        {"kadry\\\\MAIN", false, false, false},
        {".\\kadry\\", false, false, false},
        {"A+B", false, false, false},
        {"A;B", false, false, false},
        {"A[1]", false, false, false},
        {std::string("MA\0IN", 5), false, false, false},
        {"MA\tIN", false, false, false},
        {"\x7F", false, false, false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(is_plain_system_path(c.text), c.path) << '"' << c.text << '"';
        EXPECT_EQ(is_plain_table_name(c.text), c.table) << '"' << c.text << '"';
        EXPECT_EQ(is_plain_directory(c.text), c.directory) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace qaro::test
