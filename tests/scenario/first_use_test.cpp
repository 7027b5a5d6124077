// What a first-time user and a support engineer meet before any installation: versions and help
// of both programs, options the installer does not know, a start where there is no medium, a
// directory that cannot be made, a log that cannot be written and the answers a log keeps.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "scenario.h"

namespace qaro::scenario {
namespace {

class FirstUse : public ::testing::Test {
protected:
    Result tool(std::vector<std::string> args) {
        args.insert(args.begin(), bin("qarotool"));
        return run(args, m.root());
    }
    // qarovor in host directory `cwd` with the sandbox's drives, a key script and `env`.
    Result qarovor(const std::vector<std::string>& args, const std::string& cwd, const std::vector<std::string>& keys,
                   std::map<std::string, std::string> env = {}) {
        std::string script;
        for (auto& k : keys) script += k + "\n";
        write_file(m.root() + "/keys.txt", script);
        env["QARO_DRIVES"] = "C=" + m.c() + ";D=" + m.cd();
        env["QARO_KEYS"] = m.root() + "/keys.txt";
        env["QARO_SCREEN"] = m.root() + "/screens.txt";
        env["QARO_TODAY"] = "20261211";
        std::vector<std::string> argv = {bin("qarovor")};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(argv, cwd, env);
    }
    static std::string last_line(const std::string& out) {
        std::string s = out;
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s.substr(s.rfind('\n') + 1);
    }
    std::string log() const { return read_file(m.root() + "/run.log"); }
    Machine m;
};

TEST_F(FirstUse, BothProgramsGiveTheirVersions) {
    for (const char* program : {"qarovor", "qarotool"}) {
        SCOPED_TRACE(program);
        auto r = run({bin(program), "--version"}, m.root());
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.rfind(std::string(program) + " 27.10 (qaroVORANTA 27.10)\n", 0), 0u) << r.output;
        for (const char* line : {"package file QAROVOR.DAT: format 1 (magic Nexo-Vor, member entries FILE0001)\n",
                                 "variable files .xpf: format 1\n", "tables: dBASE III"})
            EXPECT_NE(r.output.find(line), std::string::npos) << line;
    }
}

// `qarotool COMMAND --help` gives that command's forms and notes, with exit code 0, whatever
// else stands on the command line; the JSON forms and --short are explained.
TEST_F(FirstUse, EveryCommandHasItsOwnHelp) {
    auto all = tool({"--help"});
    ASSERT_EQ(all.exit_code, 0);
    EXPECT_NE(all.output.find("qarotool COMMAND --help"), std::string::npos);
    EXPECT_NE(all.output.find("JSON Lines"), std::string::npos);
    std::istringstream in(all.output);
    int commands = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  qarotool ", 0) != 0) continue;
        const std::string name = line.substr(11, line.find(' ', 11) - 11);
        if (name == "COMMAND" || name == "--version") continue;
        ++commands;
        SCOPED_TRACE(name);
        auto r = tool({name, "--help"});
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(r.output.rfind("usage:\n", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("  qarotool " + name + " "), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("qarotool " + (name == "xpf" ? std::string("dbf") : std::string("xpf")) + " "),
                  std::string::npos)
            << "only this command's forms";
    }
    EXPECT_GE(commands, 12);
    const struct {
        std::vector<std::string> args;
        const char* text;
    } notes[] = {
        {{"dbf", "--help"}, "--json: JSON Lines (one object per line). First a header object"},
        {{"xpf", "somefile", "--help"}, "then one object per variable"},
        {{"migrate", "C:\\QARO", "--help"}, "--short: the short migration"},
        {{"migrate", "-h"}, "--dry-run: the system directory is copied"},
    };
    for (const auto& n : notes) {
        auto r = tool(n.args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_NE(r.output.find(n.text), std::string::npos) << r.output;
    }
}

// The variable listing as JSON Lines: a header object, then one object per variable; a type
// letter that is none is a wrong command line.
TEST_F(FirstUse, VariableFilesAsJsonLines) {
    const std::string file = m.root() + "/A.XPF";
    ASSERT_EQ(tool({"xpf", file, "set", "NAZWA", "C", "Łódź \"x\""}).exit_code, 0);
    ASSERT_EQ(tool({"xpf", file, "set", "ILE", "N", "12.5"}).exit_code, 0);
    ASSERT_EQ(tool({"xpf", file, "set", "KIEDY", "D", "EMPTY"}).exit_code, 0);
    ASSERT_EQ(tool({"xpf", file, "set", "TAK", "L", "T"}).exit_code, 0);
    ASSERT_EQ(tool({"xpf", file, "set-header", "System qaroVORANTA program MASTER, Firma /wer. 27.10"}).exit_code, 0);
    auto r = tool({"xpf", file, "--json"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.rfind("{\"file\":\"" + file + "\",\"code_page\":\"852\",\"variables\":5}\n", 0), 0u) << r.output;
    EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 6) << r.output;
    for (const char* line : {"{\"name\":\"NAZWA\",\"type\":\"C\",\"scope\":\"private\",\"value\":\"Łódź \\\"x\\\"\"}\n",
                             "{\"name\":\"ILE\",\"type\":\"N\",\"scope\":\"private\",\"value\":12.5}\n",
                             "{\"name\":\"KIEDY\",\"type\":\"D\",\"scope\":\"private\",\"value\":\"\"}\n",
                             "{\"name\":\"TAK\",\"type\":\"L\",\"scope\":\"private\",\"value\":true}\n",
                             "\",\"deciphered\":\"System qaroVORANTA program MASTER, Firma /wer. 27.10\"}\n",
                             "{\"name\":\"pikheader\",\"type\":\"C\",\"scope\":\"public\",\"value\":\""})
        EXPECT_NE(r.output.find(line), std::string::npos) << line;
    const std::string before = read_file(file);
    auto bad = tool({"xpf", file, "set", "X", "Q", "1"});
    EXPECT_EQ(bad.exit_code, 2) << bad.output;
    EXPECT_EQ(bad.output, "usage: qarotool xpf FILE [--json | set NAME C|N|D|L VALUE | set-header TEXT] [--cp CP] "
                          "(unknown type Q; the types are C, N, D and L)\n");
    EXPECT_EQ(read_file(file), before);
}

TEST_F(FirstUse, SampleSystemMakesItsParents) {
    auto r = tool({"sample-system", m.root() + "/new/deeper/QARO"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fsys::exists(m.root() + "/new/deeper/QARO/place.dbn"));
}

// An option the installer does not know is refused with the usage before anything happens; the
// positional forms keep working (an unattended run, its "-" placeholders).
TEST_F(FirstUse, InstallerRefusesUnknownOptions) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--foo"}, {"--verbose", "C:\\QARO"}, {"-x"}, {"K", "B", "C:\\QARO", "", "P", "--log"}}) {
        SCOPED_TRACE(args[0]);
        auto r = qarovor(args, m.cd(), {"ENTER"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_EQ(r.output.rfind("qarovor: unknown option ", 0), 0u) << r.output;
        EXPECT_NE(r.output.find("usage: qarovor [DYSK"), std::string::npos);
        EXPECT_FALSE(fsys::exists(m.root() + "/screens.txt")) << "no screen was shown";
    }
    EXPECT_TRUE(fsys::is_empty(m.c()));
}

// Started where there is no medium and without drives, the run says which files it looked for
// and where, on standard error and in the log.
TEST_F(FirstUse, NoMediumNamesWhatWasLookedFor) {
    fsys::create_directories(m.c("EMPTY"));
    write_file(m.c("EMPTY/dysk_1"), "XX");
    auto r = qarovor({}, m.c("EMPTY"), {"ENTER", "ENTER"}, {{"QARO_LOG", m.root() + "/run.log"}});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    const std::string why = "no installation medium in C:\\EMPTY (" + m.c("EMPTY") +
                            "): the medium marker dysk_1 names neither CD nor DD, no package file QAROVOR.DAT";
    EXPECT_EQ(last_line(r.output), "qarovor: installation aborted: " + why +
                                       "; and no source drive was given (qarovor X Y installs from drive Y to X)");
    EXPECT_NE(log().find(why), std::string::npos) << log();
    EXPECT_NE(m.screens().find("Blad w okresleniu dysku zrodlowego !"), std::string::npos);
}

// An unattended run into a drive that is not mapped gives the host's reason, not only the
// message on the screen.
TEST_F(FirstUse, DirectoryThatCannotBeMadeGivesTheReason) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    auto r = qarovor({"K", "B", "Q:\\QARO", "", "P"}, m.cd(), {"ENTER", "ENTER"}, {{"QARO_LOG", m.root() + "/run.log"}});
    EXPECT_EQ(r.exit_code, 2) << r.output;
    const std::string why = "the system directory Q:\\QARO cannot be created: drive not available";
    EXPECT_EQ(last_line(r.output), "qarovor: installation aborted: " + why);
    EXPECT_NE(log().find("step: " + why), std::string::npos) << log();
    EXPECT_NE(m.screens().find("Blad podczas tworzenia kartoteki !"), std::string::npos);
}

// A log that cannot be written is said once at the start; the run goes on and ends as it would.
TEST_F(FirstUse, UnwritableLogIsOneWarning) {
    fsys::create_directories(m.root() + "/logdir");
    write_file(m.root() + "/plain", "a file");
    const struct {
        std::string log;
        const char* reason;
    } cases[] = {{m.root() + "/missing/run.log", "No such file or directory"},
                 {m.root() + "/logdir", "Is a directory"},
                 {m.root() + "/plain/run.log", "Not a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        auto r = qarovor({}, m.c(), {"ENTER", "ENTER"}, {{"QARO_LOG", c.log}});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_EQ(r.output.rfind("qarovor: warning: the log QARO_LOG=" + c.log + " cannot be written (" + c.reason +
                                     "); the run goes on without it\n",
                                 0),
                  0u)
            << r.output;
        EXPECT_EQ(r.output.find("warning", 10), std::string::npos) << "said once: " << r.output;
        EXPECT_NE(last_line(r.output).find("qarovor: installation aborted: no installation medium"), std::string::npos);
    }
}

// The log keeps every answer of an interactive installation, not only the messages.
TEST_F(FirstUse, LogRecordsTheAnswers) {
    ASSERT_EQ(m.make_cd().exit_code, 0);
    const std::vector<std::string> keys = {"UP", "ENTER", "ENTER", "\"T\"", "CTRL-Y", "\"C:\\QARO\"", "ENTER", "\"T\"",
                                           "ENTER", "ENTER", "CTRL-W", "ENTER", "ENTER", "\"N\"", "\"Biuro\"", "ENTER",
                                           "ENTER"};
    auto r = qarovor({}, m.cd(), keys, {{"QARO_LOG", m.root() + "/run.log"}});
    ASSERT_EQ(r.exit_code, 1) << r.output;
    const std::string l = log();
    for (const char* answer :
         {"answer: Wybierz standard polskich znakow -> Latin 2", "answer: Czy akceptujesz warunki licencji ? -> Tak",
          "answer: Czy utworzyć kartotekę ? -> Tak", "answer: Wybór instalowanych modułów -> PB",
          "answer: Instalacja / Rezygnacja -> Instalacja", "answer: Czy system qaroVORANTA będzie pracował w sieci ? -> Nie"})
        EXPECT_NE(l.find(answer), std::string::npos) << answer << "\n" << l;
}

}  // namespace
}  // namespace qaro::scenario
