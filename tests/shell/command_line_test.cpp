/*
 * Tests the shell's command-line parsing helpers and the path check for archive members, each
 * driven by tables of input and expected output. split_redirections separates the input and output
 * targets from the command, and split_command_word and split_arguments cut up the command itself.
 * substitute_parameters expands batch parameters, and apply_name_pattern and split_name handle
 * wildcard names. safe_member_parts either refuses a member path or returns its cleaned
 * components.
 */
#include <gtest/gtest.h>

#include "shell/command_line.h"
#include "shell/member_path.h"

namespace qaro::shell {
namespace {

TEST(CommandLine, SplitsRedirections) {
    struct Case {
        const char* line;
        const char* command;
        const char* output;   // nullptr: none
        bool append;
    };
    const Case cases[] = {
        {"bis.bat > NUL", "bis.bat", "NUL", false},
        {"echo a>b.txt", "echo a", "b.txt", false},
        {"echo a >> LOG.TXT", "echo a", "LOG.TXT", true},
        {"echo \"a > b\"", "echo \"a > b\"", nullptr, false},      // quoted text is not a redirection
        {"copy a b > \"C:\\X Y\\o.txt\"", "copy a b", "C:\\X Y\\o.txt", false},
        {"echo x > a > b", "echo x", "b", false},                  // the last one wins
        {"winrar x -y $m.rar", "winrar x -y $m.rar", nullptr, false},
    };
    // Each row is checked for the command text, the presence and text of the output target, and
    // whether >> was used; blanks before the redirection are dropped from the command, as 'bis.bat
    // > NUL' shows.
    for (auto& c : cases) {
        auto r = split_redirections(c.line);
        EXPECT_EQ(r.command, c.command) << c.line;
        ASSERT_EQ(r.output.has_value(), c.output != nullptr) << c.line;
        if (c.output) {
            EXPECT_EQ(*r.output, c.output) << c.line;
        }
        EXPECT_EQ(r.append, c.append) << c.line;
    }
    // A < redirection is kept in its own input field.
    auto in = split_redirections("type < IN.TXT");
    ASSERT_TRUE(in.input.has_value());
    EXPECT_EQ(*in.input, "IN.TXT");
}

TEST(CommandLine, NullDevice) {
    // The null device is recognised in any case, with a trailing colon, or after a directory. It
    // is not recognised as a longer name, with an extension, as a directory component, or when the
    // name is empty.
    for (const char* n : {"NUL", "nul", "NUL:", "C:\\DIR\\NUL", "dir\\nul"}) EXPECT_TRUE(is_null_device(n)) << n;
    for (const char* n : {"NULL", "NUL.TXT", "C:\\NUL\\A", ""}) EXPECT_FALSE(is_null_device(n)) << n;
}

TEST(CommandLine, CommandWordAndArguments) {
    struct Case {
        const char* line;
        const char* word;
        const char* rest;
    };
    const Case cases[] = {
        {"cd..", "cd", ".."},
        {"cd\\", "cd", "\\"},
        {"CHDIR\\EXE", "CHDIR", "\\EXE"},
        {"echo.", "echo", "."},
        {"echo hello", "echo", " hello"},
        {"copy/y a b", "copy", "/y a b"},
        {"winrar.exe x a.rar", "winrar.exe", " x a.rar"},
        {"\"C:\\A B\\winrar.exe\" x", "C:\\A B\\winrar.exe", " x"},
        {"cdrom.bat", "cdrom.bat", ""},   // a name that merely begins with "cd"
    };
    for (auto& c : cases) {
        // The rest keeps its leading blank, so 'echo hello' gives ' hello'. Punctuation right
        // after a built-in name starts the rest ('cd..', 'copy/y'). A quoted program path loses
        // its quotes, while an extension on a program name stays in the word.
        auto cw = split_command_word(c.line);
        EXPECT_EQ(cw.word, c.word) << c.line;
        EXPECT_EQ(cw.rest, c.rest) << c.line;
    }
    // Blanks and tabs separate arguments, and quotes group 'a b' into one argument and are then
    // dropped.
    EXPECT_EQ(split_arguments("  x  -y \"a b\" c\t"), (std::vector<std::string>{"x", "-y", "a b", "c"}));
}

TEST(CommandLine, BatchParameters) {
    std::vector<std::string> p{"go.bat", "ONE", "C:\\DST"};
    // %0 is the batch name and %1 and %2 are the parameters; %3 lies beyond the list and becomes
    // empty, so 'x %3.' gives 'x .'.
    EXPECT_EQ(substitute_parameters("copy %1 %2\\x %3.", p), "copy ONE C:\\DST\\x .");
    // %% gives a single % sign.
    EXPECT_EQ(substitute_parameters("echo 100%% done %0", p), "echo 100% done go.bat");
    EXPECT_EQ(substitute_parameters("echo %PATH%x", p), "echo x");   // no environment
    EXPECT_EQ(substitute_parameters("echo 5%", p), "echo 5");       // lone % dropped
}

TEST(CommandLine, NamePatterns) {
    struct Case {
        const char* pattern;
        const char* name;
        const char* result;
    };
    const Case cases[] = {
        {"*.BAK", "A.TXT", "A.BAK"},   {"*.*", "A.TXT", "A.TXT"},       {"*", "PLACE.DBF", "PLACE.DBF"},
        {"X?Z.*", "ABC.DBF", "XBZ.DBF"}, {"NEW.*", "OLD.TXT", "NEW.TXT"}, {"*.", "A.TXT", "A"},
        {"$?.RAR", "PX", "$X.RAR"},
    };
    // Each '*' or '?' of the pattern takes the matching part of the name. '*.BAK' on A.TXT keeps A
    // and swaps the extension, 'X?Z.*' on ABC.DBF keeps only the B under '?', and '*.' drops the
    // extension.
    for (auto& c : cases) EXPECT_EQ(apply_name_pattern(c.pattern, c.name), c.result) << c.pattern << " " << c.name;
    // The directory part runs up to and including the last backslash, or is the drive with its
    // colon, and is empty for a bare name.
    EXPECT_EQ(split_name("C:\\A\\B.TXT").dir, "C:\\A\\");
    EXPECT_EQ(split_name("C:B.TXT").dir, "C:");
    EXPECT_EQ(split_name("B.TXT").dir, "");
}

TEST(MemberPath, RefusesPathsLeavingTheDestination) {
    const char* refused[] = {
        "../evil.txt", "..\\evil.txt", "a/../../evil.txt", "a\\..\\b", "..",
        "/etc/passwd", "\\WINDOWS\\x", "\\\\server\\share\\x", "//server/share/x",
        "C:\\AUTOEXEC.BAT", "c:evil.txt", "a/b:c", "a\x01.txt", "*.txt", "a|b", "", "./", "/", "NUL.", "con ",
    };
    // Refused paths include parent references, absolute, drive and network paths, a colon
    // anywhere, control and wildcard characters, empty or root-only paths, and device names even
    // with a trailing dot or blank.
    for (const char* p : refused) EXPECT_FALSE(safe_member_parts(p).has_value()) << p;
    struct Ok {
        const char* path;
        std::vector<std::string> parts;
    };
    const Ok ok[] = {
        {"A.TXT", {"A.TXT"}},
        {"EXE/MAST.EXE", {"EXE", "MAST.EXE"}},
        {"EXE\\MAST.EXE", {"EXE", "MAST.EXE"}},
        {"./MODYFIK//x.dbf", {"MODYFIK", "x.dbf"}},
        {"dir/", {"dir"}},
        {"a..b/..c", {"a..b", "..c"}},   // dots inside a name are not a parent reference
        // The host drops trailing dots and blanks: the name reported is the one created.
        {"EXE/MIASAST./B . ", {"EXE", "MIASAST", "B"}},
    };
    // Accepted paths are split on both kinds of separator, and '.' parts and empty parts from
    // doubled or trailing slashes are left out.
    for (auto& c : ok) {
        auto parts = safe_member_parts(c.path);
        ASSERT_TRUE(parts.has_value()) << c.path;
        EXPECT_EQ(*parts, c.parts) << c.path;
    }
}

}  // namespace
}  // namespace qaro::shell
