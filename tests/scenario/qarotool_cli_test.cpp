// qarotool and qarovor as a support technician meets them: Polish text in the suite's code pages,
// one error line per failure with exit codes 0/1/2, no screen ever opened, and qarovor's help.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// A dBASE III table with one character field NAZWA C 20 holding `rows` (bytes as stored).
std::string table_of(const std::vector<std::string>& rows) {
    // Builds the 32-byte file header. Only the bytes set below are non-zero. Only the low byte of
    // the record count is written, so a table built here is right for fewer than 256 rows.
    std::string t(32, '\0');
    t[0] = 0x03;
    t[1] = 126, t[2] = 12, t[3] = 11;
    t[4] = static_cast<char>(rows.size());
    t[8] = 65;   // header: 32 + one descriptor + terminator
    t[10] = 21;  // record: deletion flag + 20
    // The field descriptor is 32 bytes: the name padded with zeros to 11 bytes, the type C, four
    // zero bytes, the length 20 and fifteen zero bytes.
    std::string field = "NAZWA";
    field.resize(11, '\0');
    field += 'C';
    field += std::string(4, '\0');
    field += static_cast<char>(20);
    field += std::string(15, '\0');
    // 0x0D ends the descriptor array, which brings the header to the 65 bytes stored at offset 8.
    t += field + "\x0D";
    // `r` is a copy, so padding it leaves the caller's rows alone. A row longer than 20 bytes is
    // cut and a shorter one is filled with spaces. That is why the expected listings end in
    // blanks: the 6 bytes of kGdansk852 get 14 spaces.
    for (auto r : rows) {
        r.resize(20, ' ');
        // The leading blank is the deletion flag of a live record, which matches "deleted":false
        // in the JSON cases.
        t += " " + r;
    }
    // 0x1A marks the end of the file after the last record.
    return t + "\x1A";
}

class QarotoolCli : public ::testing::Test {
protected:
    // Puts the qarotool binary in front of the arguments and runs it with the sandbox root as the
    // working directory.
    Result tool(std::vector<std::string> args) {
        args.insert(args.begin(), bin("qarotool"));
        return run(args, m.root());
    }
    // Turns a relative name into a host path under the sandbox root. Every file these tests write
    // or name goes through it.
    std::string at(const std::string& rel) const { return m.root() + "/" + rel; }
    Machine m;
};

// "Łódź Spółka" and "Gdańsk" as code page 852 stores them.
const std::string kLodz852 = "\x9D\xA2" "d\xAB Sp\xA2\x88ka";
const std::string kGdansk852 = "Gda\xE4sk";

TEST_F(QarotoolCli, TablesShowTheirTextsInTheChosenCodePage) {
    write_file(at("F.DBF"), table_of({kLodz852, kGdansk852, "C:\\FIRMA"}));
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> expected;
    };
    // Each case gives options to append after the table path and fragments that must each appear
    // somewhere in the output. Their order and the rest of the output are not checked. With no
    // option the texts are read as code page 852. A backslash in a text is listed doubled, so \x
    // escapes for raw bytes stay unambiguous. In JSON the ascii case gives U+FFFD (EF BF BD in
    // UTF-8) instead of an escape.
    const Case cases[] = {
        {{}, {"record 1 NAZWA=[Łódź Spółka         ]", "record 2 NAZWA=[Gdańsk              ]",
              "record 3 NAZWA=[C:\\\\FIRMA            ]"}},
        {{"--cp", "raw"}, {"record 1 NAZWA=[\\x9D\\xA2d\\xAB Sp\\xA2\\x88ka         ]"}},
        {{"--cp=ascii"}, {"record 2 NAZWA=[Gda\\xE4sk              ]"}},
        {{"--cp", "437"}, {"record 2 NAZWA=[GdaΣsk              ]"}},
        {{"--cp", "mazowia"}, {"record 2 NAZWA=[GdaΣsk              ]", "record 1 NAZWA=[¥ód½ Spóêka         ]"}},
        {{"--json"},
         {"{\"recno\":1,\"deleted\":false,\"fields\":{\"NAZWA\":\"Łódź Spółka         \"}}",
          "{\"recno\":3,\"deleted\":false,\"fields\":{\"NAZWA\":\"C:\\\\FIRMA            \"}}", "\"code_page\":\"852\""}},
        // Raw JSON holds the escaped form, so its bytes stay reachable and the JSON valid.
        {{"--json", "--cp", "raw"}, {"\"NAZWA\":\"\\\\x9D\\\\xA2d\\\\xAB Sp\\\\xA2\\\\x88ka         \""}},
        {{"--json", "--cp", "ascii"}, {"\"NAZWA\":\"Gda\xEF\xBF\xBDsk              \""}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"dbf", at("F.DBF")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = tool(args);
        // Attaches the whole output to every failure in this pass, so a missing fragment shows
        // what was printed instead.
        SCOPED_TRACE(r.output);
        EXPECT_EQ(r.exit_code, 0);
        for (const auto& e : c.expected) EXPECT_NE(r.output.find(e), std::string::npos) << e;
    }
    // The table's path in JSON is the host's own.
    write_file(at("zażółć/T.DBF"), table_of({"x"}));
    // The path holds UTF-8 letters. The JSON must carry them exactly as the host gave them, not
    // recoded through the table's code page.
    auto r = tool({"dbf", at("zażółć/T.DBF"), "--json"});
    EXPECT_NE(r.output.find("{\"table\":\"" + at("zażółć/T.DBF") + "\""), std::string::npos) << r.output;
}

TEST_F(QarotoolCli, VariableFilesStoreTextsInTheChosenCodePage) {
    const std::string f = at("KONFIG.XPF");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string listed_raw;   // the variable as stored, when the command succeeds
    };
    // Each case starts from a file holding only STARY N 1. On success, `listed_raw` is matched
    // together with its newline, so the stored value must be exactly those bytes. Raw stores the
    // given UTF-8 unchanged: after "Za", the four letters of Zażółć become eight bytes. ascii and
    // 437 refuse letters they lack, just as the default 852 refuses the euro sign.
    const Case cases[] = {
        {{"set", "NAZWA", "C", "Zażółć"}, 0, "NAZWA C \"Za\\xBE\\xA2\\x88\\x86\""},
        {{"set", "NAZWA", "C", "Zażółć", "--cp", "mazowia"}, 0, "NAZWA C \"Za\\xA7\\xA2\\x92\\x8D\""},
        {{"set", "NAZWA", "C", "Zażółć", "--cp", "raw"}, 0, "NAZWA C \"Za\\xC5\\xBC\\xC3\\xB3\\xC5\\x82\\xC4\\x87\""},
        {{"set", "NAZWA", "C", "Zazolc", "--cp", "ascii"}, 0, "NAZWA C \"Zazolc\""},
        // What the code page cannot hold is refused and the file stays as it was.
        {{"set", "NAZWA", "C", "100 €"}, 1, ""},
        {{"set", "NAZWA", "C", "Zażółć", "--cp", "ascii"}, 1, ""},
        {{"set", "NAZWA", "C", "Zażółć", "--cp", "437"}, 1, ""},
        {{"set", "NAZWA", "C", "\xC5"}, 1, ""},   // not UTF-8
        {{"set", "9NAZWA", "C", "x"}, 1, ""},
    };
    for (const auto& c : cases) {
        // args[3] is the value. In every longer case args[4] is --cp, so args[5] names the code
        // page.
        SCOPED_TRACE(c.args[3] + (c.args.size() > 4 ? " " + c.args[5] : ""));
        // write_file creates the parent directories. The file is then removed so that the set
        // below makes a new file instead of meeting an empty one.
        write_file(f, "");
        std::filesystem::remove(f);
        // The existing STARY variable gives a non-trivial file, so the check below can prove that
        // a refused set leaves its bytes untouched.
        ASSERT_EQ(tool({"xpf", f, "set", "STARY", "N", "1"}).exit_code, 0);
        const std::string before = read_file(f);
        std::vector<std::string> args = {"xpf", f};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tool(args);
        EXPECT_EQ(r.exit_code, c.code) << r.output;
        if (c.code != 0) {
            // A refusal is exactly one line, starting with the command, the file and a colon.
            EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
            EXPECT_EQ(r.output.rfind("qarotool xpf: " + f + ": ", 0), 0u) << r.output;
            EXPECT_EQ(read_file(f), before) << "a refused value changes nothing";
            continue;
        }
        // Listing with --cp raw shows the stored bytes as escapes. The default 852 case is
        // therefore checked against its encoding, not decoded back.
        EXPECT_NE(tool({"xpf", f, "--cp", "raw"}).output.find(c.listed_raw + "\n"), std::string::npos);
    }
    // Shown back in the code page it was stored in; the header deciphered likewise.
    ASSERT_EQ(tool({"xpf", f, "set", "NAZWA", "C", "Gdańsk"}).exit_code, 0);
    ASSERT_EQ(tool({"xpf", f, "set-header", "System qaroVORANTA program PŁACE, Łódź"}).exit_code, 0);
    auto r = tool({"xpf", f});
    EXPECT_NE(r.output.find("NAZWA C \"Gdańsk\"\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" deciphered \"System qaroVORANTA program PŁACE, Łódź\"\n"), std::string::npos) << r.output;
    r = tool({"xpf", f, "--cp", "raw"});
    EXPECT_NE(r.output.find(" deciphered \"System qaroVORANTA program P\\x9DACE, \\x9D\\xA2d\\xAB\"\n"), std::string::npos)
        << r.output;
}

// Every failure is one line on standard error naming the file and the cause in the host's
// words, with exit code 1; a wrong command line gives 2. Nothing opens a screen.
TEST_F(QarotoolCli, FailuresNameTheFileAndTheCause) {
    // Sets up the failure cases. P.DAT is a good package. CUT.DAT drops its last five bytes, so
    // the stored length and the file size disagree by 5. RANDOM.DAT holds non-package bytes,
    // CUT.XPF is a variable file cut short, and `full` is a non-empty directory.
    write_file(at("src/_VOR_BAZ/master.0"), "archive bytes");
    write_file(at("src/readme"), "read me");
    ASSERT_EQ(tool({"pack", at("src"), at("P.DAT")}).exit_code, 0);
    const std::string package = read_file(at("P.DAT"));
    write_file(at("CUT.DAT"), package.substr(0, package.size() - 5));
    std::string random(700, '\0');
    // The cast keeps the low byte of i*37+11, which gives the same byte pattern on every run and
    // no package magic.
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>(i * 37 + 11);
    write_file(at("RANDOM.DAT"), random);
    // A 100-character value makes the file longer than 100 bytes, so the 50-byte cut below is sure
    // to end before the data does.
    ASSERT_EQ(tool({"xpf", at("A.XPF"), "set", "X", "C", std::string(100, 'x')}).exit_code, 0);
    ASSERT_GT(read_file(at("A.XPF")).size(), 100u);
    write_file(at("CUT.XPF"), read_file(at("A.XPF")).substr(0, 50));
    write_file(at("full/keep.txt"), "mine");

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string line;   // the whole output, or its first line when `lines` > 1
        // Only the cut-package listing expects more than one line: its members first, then the
        // damage line.
        int lines = 1;
    };
    // Command-line errors exit with 2 and print the command's usage. Runtime failures exit with 1
    // and name the file. A failed split ends in "; nothing written", and the directories set1 to
    // set3 are checked afterwards.
    const Case cases[] = {
        {{"verify", at("missing.dat")}, 1, "qarotool verify: " + at("missing.dat") + ": file not found"},
        {{"verify", at("src")}, 1, "qarotool verify: " + at("src") + ": is a directory, not a file"},
        {{"verify", at("CUT.DAT")}, 1,
         "qarotool verify: " + at("CUT.DAT") + ": damaged: stored length " + std::to_string(package.size()) +
             " differs from the file size " + std::to_string(package.size() - 5)},
        {{"list", at("missing.dat")}, 1, "qarotool list: " + at("missing.dat") + ": file not found"},
        {{"list", at("RANDOM.DAT")}, 1, "qarotool list: " + at("RANDOM.DAT") + ": damaged: no package magic"},
        // A cut package is listed from its member table and reported as damaged.
        {{"list", at("CUT.DAT")}, 1, "README - ", 3},
        {{"split", at("CUT.DAT"), at("set1"), "2"}, 1,
         "qarotool split: " + at("CUT.DAT") + ": damaged: stored length " + std::to_string(package.size()) +
             " differs from the file size " + std::to_string(package.size() - 5) + "; nothing written"},
        {{"split", at("RANDOM.DAT"), at("set2"), "2"}, 1,
         "qarotool split: " + at("RANDOM.DAT") + ": damaged: no package magic; nothing written"},
        {{"split", at("P.DAT"), at("set3"), "2", "--with", at("nowhere")}, 1,
         "qarotool split: " + at("nowhere") + ": no such directory; nothing written"},
        {{"xpf", at("CUT.XPF")}, 1, "qarotool xpf: " + at("CUT.XPF") + ": truncated (the file ends inside a block)"},
        {{"xpf", at("missing.xpf")}, 1, "qarotool xpf: " + at("missing.xpf") + ": file not found"},
        {{"dbf", at("missing.dbf")}, 1, "qarotool dbf: " + at("missing.dbf") + ": file not found"},
        {{"pack", at("nowhere"), at("Q.DAT")}, 1, "qarotool pack: " + at("nowhere") + ": no such directory"},
        {{"sample-medium", at("full")}, 1,
         "qarotool sample-medium: " + at("full") + ": is not empty (it holds keep.txt); give a new or empty directory"},
        {{"verify"}, 2, "usage: qarotool verify PKG"},
        {{"list", at("P.DAT"), "extra"}, 2, "usage: qarotool list PKG [--cp CP]"},
        {{"xpf"}, 2, "usage: qarotool xpf FILE [--json | set NAME C|N|D|L VALUE | set-header TEXT] [--cp CP]"},
        {{"xpf", at("A.XPF"), "set", "X"}, 2, "usage: qarotool xpf FILE [--json | set NAME C|N|D|L VALUE | set-header TEXT] [--cp CP]"},
        {{"dbf", at("A.DBF"), "--csv"}, 2, "usage: qarotool dbf FILE [--json] [--cp CP] (unknown option --csv)"},
        {{"split", at("P.DAT"), at("set4"), "0"}, 2,
         "usage: qarotool split PKG OUTDIR N [--with DIR] (N is the number of diskettes, 1 to 999)"},
        {{"sample-medium"}, 2, "usage: qarotool sample-medium OUTDIR [--old]"},
        {{"frobnicate"}, 2, "qarotool: unknown command 'frobnicate' (qarotool --help lists them)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        auto r = tool(c.args);
        EXPECT_EQ(r.exit_code, c.code) << r.output;
        // Counting newlines checks that each failure gives exactly one line, and that the cut
        // listing gives three.
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), c.lines) << r.output;
        // When the output has no newline, find returns npos and substr takes the whole output.
        const std::string first = r.output.substr(0, r.output.find('\n'));
        if (c.lines == 1)
            EXPECT_EQ(first, c.line);
        else
            EXPECT_EQ(first.rfind(c.line, 0), 0u) << first;
        // Terminal control sequences start with ESC, so its absence shows that no screen was
        // drawn.
        EXPECT_EQ(r.output.find('\x1B'), std::string::npos) << "no screen is drawn";
    }
    // The failed splits must not have created their output directories.
    for (const char* dir : {"set1", "set2", "set3"}) EXPECT_FALSE(fsys::exists(at(dir))) << dir;
    // The refused sample-medium left the existing file as it was.
    EXPECT_EQ(read_file(at("full/keep.txt")), "mine");
    // The cut package still lists its nested member by its DOS name, with a backslash and in upper
    // case, before the damage line.
    auto listed = tool({"list", at("CUT.DAT")});
    EXPECT_NE(listed.output.find("_VOR_BAZ\\MASTER.0 - "), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("qarotool list: " + at("CUT.DAT") + ": damaged: stored length"), std::string::npos);
}

// migrate and restore take their system directory alike: a DOS path or a host path inside a drive,
// refused with the same reason and nothing made when it is not a system directory.
TEST_F(QarotoolCli, MigrateAndRestoreRefuseTheSameWrongSystemDirectories) {
    // Sets up one refusal per case. C:\EMPTY exists with a file but no place.dbn. `elsewhere`
    // holds place.dbn but lies outside C:, the only mapped drive. C:\NOWHERE does not exist.
    write_file(m.c("EMPTY/note.txt"), "x");
    write_file(at("elsewhere/place.dbn"), "");
    struct Case {
        std::string arg, reason;
    };
    const Case cases[] = {
        {"C:\\NOWHERE", "no such directory"},
        {"C:\\EMPTY", "not a system directory (it holds no place.dbn)"},
        {m.c("EMPTY"), "not a system directory (it holds no place.dbn)"},
        {at("elsewhere"), "not inside any of the run's drives (the command's --help says how they are mapped)"},
    };
    // Both commands must give the same reason for the same argument, whether it is given in DOS
    // form or host form.
    for (const char* command : {"migrate", "restore"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(command) + " " + c.arg);
            // Runs the command directly with only the drive map, without the key script and screen
            // file that Machine::migrate sets.
            auto r = run({bin("qarotool"), command, c.arg}, m.root(), {{"QARO_DRIVES", "C=" + m.c()}});
            EXPECT_EQ(r.exit_code, 1);
            // Compared exactly: one line with its newline and nothing more.
            EXPECT_EQ(r.output, "qarotool " + std::string(command) + ": " + c.arg + ": " + c.reason + "\n");
        }
    }
    // The refusals created nothing: neither the missing directory nor _VOR_LCK or _VOR_KOP in
    // EMPTY.
    EXPECT_FALSE(fsys::exists(m.c("NOWHERE")));
    EXPECT_FALSE(fsys::exists(m.c("EMPTY/_VOR_LCK")));
    EXPECT_FALSE(fsys::exists(m.c("EMPTY/_VOR_KOP")));
}

TEST_F(QarotoolCli, HelpListsEveryCommandInAlignedColumns) {
    auto r = tool({"--help"});
    EXPECT_EQ(r.exit_code, 0);
    std::size_t column = 0;
    int commands = 0;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        // Only command-form lines, which begin "  qarotool ", and continuation lines, which begin
        // with three blanks, are checked. Headings and blank lines are skipped.
        if (line.rfind("  qarotool ", 0) != 0 && line.rfind("   ", 0) != 0) continue;
        // The description begins after the form and two blanks, at the same column on every line.
        std::size_t text = line.rfind("  qarotool ", 0) == 0 ? line.find("  ", 11) : 0;
        if (text != 0) {
            text = line.find_first_not_of(' ', text);
            ++commands;
        } else {
            text = line.find_first_not_of(' ');
        }
        // The first checked line fixes the column that every later form and continuation line must
        // match.
        if (column == 0) column = text;
        EXPECT_EQ(text, column) << line;
        EXPECT_LE(line.size(), 100u) << line;
    }
    // Counts form lines, so a command with several forms counts more than once.
    EXPECT_GE(commands, 12);
    // The trailing blank matters: without it, "mem" would also be found inside the "mem2xpf" line.
    for (const char* c : {"dbf", "mem", "mem2xpf", "pack", "list", "verify", "split", "xpf", "sample-medium"})
        EXPECT_NE(r.output.find("  qarotool " + std::string(c) + " "), std::string::npos) << c;
    // No command at all is a wrong command line.
    EXPECT_EQ(tool({}).exit_code, 2);
}

TEST_F(QarotoolCli, InstallerHelpInsteadOfAnInstallation) {
    // The DOS-style /? is accepted as well as the two usual forms.
    for (const char* arg : {"--help", "-h", "/?"}) {
        SCOPED_TRACE(arg);
        // Runs from the CD directory with C: and D: mapped, as an installation would. A help run
        // that began installing would then have C: to write to.
        auto r = run({bin("qarovor"), arg}, m.cd(), {{"QARO_DRIVES", "C=" + m.c() + ";D=" + m.cd()}});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        // The usage line must be the very first line of the output.
        EXPECT_EQ(r.output.rfind("usage: qarovor [DYSK [FLOP [ASCIEZKA [AWARIANT [ADANA [AKLUCZ]]]]]]\n", 0), 0u);
        for (const char* code : {"  0  the first stage", "  1  the installation completed", "  2  the installation was aborted",
                                 "  3  a key script ran out", "  4  no terminal and no key script",
                                 "  5  the installation completed with warnings", "QARO_LOCK_WAIT", "K S|B DIR \"\" LETTERS",
                                 "KOPEXE - DEST - LETTERS TMP"})
            EXPECT_NE(r.output.find(code), std::string::npos) << code;
    }
    // C: is still empty, so asking for help installed nothing.
    EXPECT_TRUE(fsys::is_empty(m.c()));
}

// Letters of no module in the unattended command line are named and the run is aborted before
// anything is written.
TEST_F(QarotoolCli, UnattendedRunWithUnknownModuleLettersIsAborted) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    // The fifth parameter is ADANA in the usage. Here it is pkx1, which mixes module letters with
    // unknown ones.
    auto r = m.install({"K", "B", "C:\\QARO", "", "pkx1"}, {"ENTER", "ENTER"});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    // The letters are read in upper case: p and k belong to PBKOTZU, so only X1 is reported. Exit
    // code 2 is the aborted installation.
    EXPECT_NE(r.output.find("installation aborted: unknown module letters X1 in parameter 5 (the module letters are "
                            "PBKOTZU)"),
              std::string::npos)
        << r.output;
    // The refusal is also shown on the recorded screens, in Polish, besides the one-line message.
    const std::string screens = m.screens();
    EXPECT_NE(screens.find("Nieznane litery modulow w parametrze 5: X1"), std::string::npos) << screens;
    EXPECT_NE(screens.find("Dozwolone sa litery PBKOTZU."), std::string::npos);
    // C:\QARO was never created.
    EXPECT_FALSE(fsys::exists(m.c("QARO")));
}

}  // namespace
}  // namespace qaro::scenario
