// qarotool mem / mem2xpf run as the support staff run them: from a shell without a terminal,
// on good legacy files, on files that are no legacy files at all, and on damaged ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "mem_builder.h"
#include "support/fixtures.h"
#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace qaro::test {
namespace {

namespace stdfs = std::filesystem;

class QarotoolMem : public ::testing::Test {
protected:
    // Without a built qarotool, every test here is skipped rather than failed. Each test gets its
    // own copy of mem_text.mem as TEXT.MEM in a fresh temporary directory.
    void SetUp() override {
        if (!stdfs::exists(program("qarotool"))) GTEST_SKIP() << "qarotool is not built";
        ASSERT_TRUE(fixtures_present({"mem_text.mem", "mem_empty.mem", "t_types.dbf"}));
        write("TEXT.MEM", read_fixture("mem_text.mem"));
    }
    ProcessResult tool(std::vector<std::string> args) {
        args.insert(args.begin(), program("qarotool"));
        // The program path goes first in argv, and the process runs in the temporary directory.
        return run_process(args, dir_.str());
    }
    // Full paths are passed in, and the tool's messages repeat them, so expected messages are
    // built with at as well.
    std::string at(const std::string& name) const { return dir_ / name; }
    void write(const std::string& name, const std::string& bytes) const {
        // Binary mode keeps the test bytes unchanged.
        std::ofstream(at(name), std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(at(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Each listed variable takes one line, so 18 lines means all 18 variables of mem_text.
    static long lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

    TempDir dir_{"qaro-memtool"};
};

TEST_F(QarotoolMem, ListsTheReadersValuesAndWritesNothing) {
    // With the raw code page, byte 0x8D is printed as the escape \x8D instead of being mapped.
    auto r = tool({"mem", at("TEXT.MEM"), "--cp", "raw"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // rfind at position 0 checks that the listing starts with T_TABS, the first variable.
    EXPECT_EQ(r.output.rfind("T_TABS C \"a\\x09b\\x09\\x09c\"\n", 0), 0u) << r.output;
    // The listing already shows the reader's text rule: the last ctrl-z is gone.
    EXPECT_NE(r.output.find("\nT_EOF C \"ends with ctrl-z\"\n"), std::string::npos);
    EXPECT_NE(r.output.find("\nT_141 C \"x\\x8Dy\"\n"), std::string::npos) << r.output;
    EXPECT_EQ(lines(r.output), 18);
    EXPECT_FALSE(stdfs::exists(at("TEXT.XPF")));
}

TEST_F(QarotoolMem, ConvertsOneFileAndRefusesToReadTheResultAsLegacy) {
    // Given without an extension, the tool reads TEXT.MEM and writes TEXT.XPF beside it.
    auto r = tool({"mem2xpf", at("TEXT")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    ASSERT_TRUE(stdfs::exists(at("TEXT.XPF")));
    auto listed = tool({"xpf", at("TEXT.XPF"), "--cp", "raw"});
    EXPECT_EQ(listed.exit_code, 0);
    EXPECT_NE(listed.output.find("T_SOFTCR C \"soft\\x0D\\x0Awrapped\"\n"), std::string::npos) << listed.output;
    // A lone 141 is the Latin 2 letter it codes: converted as stored.
    EXPECT_NE(listed.output.find("\nT_141 C \"x\\x8Dy\"\n"), std::string::npos) << listed.output;
    EXPECT_EQ(lines(listed.output), 18);
    // The converted file is refused as legacy input, with exit code 1.
    r = tool({"mem", at("TEXT.XPF")});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("a current variable file"), std::string::npos) << r.output;
}

// Whatever is not a legacy variable file is said to be so; mem2xpf writes nothing for it and
// neither command opens a window or waits for a key (there is no terminal here).
TEST_F(QarotoolMem, FilesThatAreNoLegacyVariableFiles) {
    // Six hundred bytes from a fixed seed, so the "random" file is the same on every run. The
    // shift keeps higher bits of each step.
    std::string random(600, '\0');
    unsigned x = 12345;
    for (auto& c : random) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"RANDOM.MEM", random, "not a legacy variable file (no variable with a valid name found)"},
        // A table's field descriptors would read as records of its field names.
        {"TABLE.MEM", read_fixture("t_types.dbf"), "not a legacy variable file (a table)"},
        {"PACKAGE.MEM", "Nexo-Vor" + std::string(200, '\x01'), "not a legacy variable file (a package file)"},
        {"ZERO.MEM", "", "not a legacy variable file (no variable with a valid name found)"},
        // Well-formed records whose names are no variable names.
        {"BADNAME.MEM", mem_file(mem_number("\x9D\xA2" "d", 1) + mem_text("1ST", "x")),
         "not a legacy variable file (no variable with a valid name found)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write(c.name, c.bytes);
        auto r = tool({"mem", at(c.name)});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        // mem must print exactly one message that names the file and the reason, and say that
        // nothing was written.
        EXPECT_EQ(r.output, "qarotool mem: " + at(c.name) + ": " + c.reason + "; nothing written\n");
        r = tool({"mem2xpf", at(c.name)});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
        EXPECT_EQ(lines(r.output), 1) << "one line naming the file: " << r.output;
        // The output name is the input name with "MEM" replaced by "XPF", so RANDOM.MEM would give
        // RANDOM.XPF.
        EXPECT_FALSE(stdfs::exists(dir_.path() / (std::string(c.name).substr(0, std::string(c.name).size() - 3) + "XPF")));
    }
}

TEST_F(QarotoolMem, EmptyLegacyFileHoldsNoVariable) {
    // A well-formed legacy file with no records is accepted: exit 0, a note that it holds no
    // variable, and no .XPF.
    write("EMPTY.MEM", read_fixture("mem_empty.mem"));
    auto r = tool({"mem", at("EMPTY.MEM")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("holds no variable"), std::string::npos) << r.output;
    r = tool({"mem2xpf", at("EMPTY.MEM")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_FALSE(stdfs::exists(at("EMPTY.XPF")));
}

// Records with names that are no variable names are left out with a warning; the others are
// listed and converted.
TEST_F(QarotoolMem, DamagedRecordsAreLeftOutWithAWarning) {
    // The middle record's name bytes are not a valid variable name. The records on either side are
    // valid.
    write("MIXED.MEM", mem_file(mem_text("FIRMA", "Alfa") + mem_number("\x01\x02", 7) + mem_number("ROK", 2024)));
    auto r = tool({"mem", at("MIXED.MEM")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("FIRMA C \"Alfa\"\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("ROK N 2024\n"), std::string::npos) << r.output;
    // The warning gives the count and the left-out name with its bytes escaped.
    EXPECT_NE(r.output.find("1 record(s) whose names are not variable names left out (\"\\x01\\x02\")"),
              std::string::npos)
        << r.output;
    r = tool({"mem2xpf", at("MIXED.MEM")});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    auto listed = tool({"xpf", at("MIXED.XPF")});
    // The converted file holds exactly the two valid variables, in name order.
    EXPECT_EQ(listed.output, "FIRMA C \"Alfa\"\nROK N 2024\n");
}

TEST_F(QarotoolMem, ErrorsNameTheFileAndTheHostsReason) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string output;
    };
    write("TABLE.DBF", read_fixture("t_types.dbf"));
    // A directory named like a legacy file checks that the tool says so instead of trying to read
    // it.
    stdfs::create_directory(at("DIR.MEM"));
    const Case cases[] = {
        {{"mem2xpf", at("missing.file")}, 1, "qarotool mem2xpf: " + at("missing.file") + ": file not found\n"},
        {{"mem", at("missing.mem")}, 1, "qarotool mem: " + at("missing.mem") + ": file not found\n"},
        {{"mem", at("DIR.MEM")}, 1, "qarotool mem: " + at("DIR.MEM") + ": is a directory, not a file\n"},
        // An output in the way that is no variable file is not replaced.
        {{"mem2xpf", at("TEXT.MEM"), at("TABLE.DBF")}, 1,
         "qarotool mem2xpf: " + at("TABLE.DBF") + ": exists and is not a variable file; left alone, nothing written\n"},
        {{"mem"}, 2, "usage: qarotool mem FILE [--cp CP]\n"},
        {{"mem", "a", "b"}, 2, "usage: qarotool mem FILE [--cp CP]\n"},
        {{"mem2xpf"}, 2, "usage: qarotool mem2xpf FILE [OUT]\n"},
        {{"mem", at("TEXT.MEM"), "--cp", "ebcdic"}, 2,
         "usage: qarotool mem FILE [--cp CP] (unknown code page 'ebcdic' (852, mazowia, 437, ascii or raw))\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
        auto r = tool(c.args);
        // File problems end with exit code 1 and usage errors with 2. Each prints exactly one
        // line.
        EXPECT_EQ(r.exit_code, c.code);
        EXPECT_EQ(r.output, c.output);
    }
    // After every case, including the refused conversion onto it, the table file still has its
    // original bytes.
    EXPECT_EQ(read("TABLE.DBF"), read_fixture("t_types.dbf"));
}

}  // namespace
}  // namespace qaro::test
