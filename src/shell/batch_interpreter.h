// The batch interpreter behind the command interpreter: runs command lines and batch files in
// the current drive and directory of the emulated file system. The subset is documented in
// README.md ("Command interpreter").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/confinement.h"
#include "shell/shell_output.h"
#include "shell/unpacker.h"

namespace qaro::shell {

// A command refused because it would touch a path outside the confinement.
struct Refusal {
    std::string command;   // the command line as run
    std::string path;      // the offending path, made absolute
};

// What a run leaves for its caller beyond the errorlevel.
struct RunRecord {
    std::optional<UnpackerFailure> unpacker;   // the first unpacker command that failed (exit code 2+)
    std::optional<Refusal> refusal;            // the first command the confinement refused
};

class BatchInterpreter {
public:
    // `console` receives what would reach the screen (normally discarded). With an active
    // `confinement` every path a command reads or writes must lie inside its tree; a command
    // that would leave it is refused (errorlevel 1, nothing touched) and recorded.
    explicit BatchInterpreter(ShellOutput console, Confinement confinement = {})
        : console_(console), confinement_(std::move(confinement)) {}

    // One command line, as after "COMMAND /C".
    void run_line(std::string_view line);
    // A batch given as text (not re-read from a file).
    void run_text(std::string_view text);

    int errorlevel() const { return errorlevel_; }
    const RunRecord& record() const { return record_; }

    // A batch stops after this many lines (a "goto" loop must not hang the installation).
    static constexpr long kMaxSteps = 100000;
    static constexpr int kMaxDepth = 16;   // nested "call"s

private:
    struct Batch {
        std::string path;   // full DOS path; empty for a batch given as text
        std::string text;
        std::size_t next = 0;   // offset of the next line
        std::vector<std::string> params;   // %0..%9
        bool done = false;
    };

    void run_batch(Batch& b, ShellOutput& out);
    void run_batch_file(const std::string& path, std::vector<std::string> params, ShellOutput& out);
    void execute(std::string_view line, Batch* batch, ShellOutput& out);    // with redirections
    void dispatch(std::string_view line, Batch* batch, ShellOutput& out);   // redirections taken out
    void do_echo(const std::string& rest, ShellOutput& out);
    void do_if(std::string_view rest, Batch* batch, ShellOutput& out);
    void do_goto(std::string_view rest, Batch* batch, ShellOutput& out);
    void do_call(std::string_view rest, Batch* batch, ShellOutput& out);
    void do_exit(const std::vector<std::string>& args);
    void run_program(const std::string& word, const std::string& rest, Batch* batch, bool call, ShellOutput& out);
    std::string prompt() const;
    // True when every path is inside the confinement; otherwise refuses `command` and records it.
    bool confined(const std::string& command, const std::vector<std::string>& paths, ShellOutput& out);

    ShellOutput console_;
    Confinement confinement_;
    RunRecord record_;
    int errorlevel_ = 0;
    bool echo_ = true;
    bool exit_ = false;
    int depth_ = 0;
    long steps_ = 0;
};

}  // namespace qaro::shell
