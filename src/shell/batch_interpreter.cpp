/*
 * Interprets DOS-style command lines and batch files against the emulated file system. run_line,
 * run_text and run_batch_file feed lines into execute. execute handles redirections and the
 * confinement check, and then dispatch picks a built-in word, a file command or run_program.
 * run_program starts the built-in unpacker or a .BAT file and refuses other executables.
 * errorlevel_, echo_, exit_, depth_, steps_ and record_ are shared by every line and nested batch
 * of one interpreter, so an exit stops enclosing batches too, and the step limit counts lines
 * across the whole run.
 */
#include "shell/batch_interpreter.h"

#include <cctype>
#include <memory>

#include "dos/file_system.h"
#include "shell/command_line.h"
#include "shell/file_commands.h"
#include "shell/unpacker.h"
#include "values/value.h"
#include "values/wildcard.h"

namespace qaro::shell {

namespace {

// Drops blanks and any number of '@' marks, so "  @ @echo x" becomes "echo x".
std::string strip_at(std::string_view line) {
    std::string l = trim_blanks(line);
    while (!l.empty() && l[0] == '@') l = trim_blanks(std::string_view(l).substr(1));
    return l;
}

bool is_drive_word(const std::string& w) {
    return w.size() == 2 && w[1] == ':' && std::isalpha(static_cast<unsigned char>(w[0]));
}

// Used by "call": these words are dispatched directly instead of being looked up as programs.
bool is_builtin(const std::string& word) {
    static const char* const kWords[] = {"rem", "echo", "if", "goto", "call", "exit", "cls"};
    for (const char* k : kWords)
        if (equal_nocase(word, k)) return true;
    return is_drive_word(word) || find_file_command(word) != nullptr;
}

// Takes the next blank-separated token off `s` (double quotes group and are removed).
std::string take_token(std::string_view& s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::string t;
    bool quoted = false;
    // Quotes toggle grouping and are removed: from `  "a b"c d`, this returns `a bc` and leaves `
    // d` in s.
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t')) break;
        t += c;
    }
    s.remove_prefix(i);
    return t;
}

// Empty text is not a number, so "if errorlevel" with no number is a syntax error, and "exit"
// ignores such an argument.
bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// "if exist": a file or directory; a wildcard that matches a file; DIR\NUL for a directory.
bool exists_for_if(const std::string& name) {
    // A bare NUL is true, and DIR\NUL is true only when DIR is a directory.
    if (is_null_device(name)) {
        std::string dir = split_name(name).dir;
        return dir.empty() || fs().is_dir(dir);
    }
    if (has_wildcards(name)) return !fs().list(name).empty();
    return fs().exists(name);
}

bool is_unpacker_word(const std::string& word) {
    // Only the base name counts, so a path before winrar is ignored.
    std::string base = lower(base_name(word));
    return base == "winrar" || base == "winrar.exe";
}

// The paths a file command or an unpacker command line reads or writes (others: none).
std::vector<std::string> command_paths(std::string_view command) {
    auto cw = split_command_word(strip_at(command));
    if (find_file_command(cw.word)) return file_command_paths(cw.word, split_arguments(cw.rest));
    if (is_unpacker_word(cw.word)) return unpacker_paths(split_arguments(cw.rest));
    return {};
}

}  // namespace

std::string BatchInterpreter::prompt() const { return fs().full_path(".") + ">"; }

// Stops at the first path outside the tree and sets errorlevel 1. Only the first refusal of the
// whole run is kept in record_.
bool BatchInterpreter::confined(const std::string& command, const std::vector<std::string>& paths, ShellOutput& out) {
    for (auto& p : paths) {
        if (confinement_.allows(p)) continue;
        std::string full = fs().full_path(p);
        out.line(confinement_.in_protected(p) ? "Refused (protected): " + full
                                              : "Refused (outside " + confinement_.root() + "): " + full);
        errorlevel_ = 1;
        if (!record_.refusal) record_.refusal = Refusal{command, full};
        return false;
    }
    return true;
}

// No batch is passed, so "goto" on this line does nothing.
void BatchInterpreter::run_line(std::string_view line) { execute(line, nullptr, console_); }

void BatchInterpreter::run_text(std::string_view text) {
    Batch b;
    b.text = std::string(text);
    // %0 is empty for a batch given as text.
    b.params = {""};
    run_batch(b, console_);
}

void BatchInterpreter::run_batch_file(const std::string& path, std::vector<std::string> params, ShellOutput& out) {
    Batch b;
    b.path = fs().full_path(path);
    b.params = std::move(params);
    run_batch(b, out);
}

void BatchInterpreter::run_batch(Batch& b, ShellOutput& out) {
    if (depth_ >= kMaxDepth) {
        out.line("Batch nesting too deep");
        errorlevel_ = 1;
        return;
    }
    ++depth_;
    while (!exit_ && !b.done) {
        // Like DOS, the file is read again before every line, from where the last one ended.
        if (!b.path.empty() && !fs().read_all(b.path, b.text)) {
            out.line("Batch file missing");
            break;
        }
        // Reaching the end of the text, for example after a "goto" past the last line, ends the
        // batch.
        if (b.next >= b.text.size()) break;
        auto nl = b.text.find('\n', b.next);
        std::string line = b.text.substr(b.next, nl == std::string::npos ? std::string::npos : nl - b.next);
        b.next = nl == std::string::npos ? b.text.size() : nl + 1;
        if (auto eof = line.find('\x1a'); eof != std::string::npos) {   // Ctrl+Z ends the text
            line.resize(eof);
            b.done = true;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Counts lines across every batch of this interpreter. Setting exit_ also stops the
        // enclosing batches.
        if (++steps_ > kMaxSteps) {
            out.line("Batch stopped: too many lines run");
            errorlevel_ = 1;
            exit_ = true;
            break;
        }
        // Parameters are substituted before label lines are skipped and before echoing. A line
        // starting with '@' is not echoed.
        std::string text = trim_blanks(substitute_parameters(line, b.params));
        if (text.empty() || text[0] == ':') continue;
        if (echo_ && text[0] != '@') out.line(prompt() + text);
        execute(text, &b, out);
    }
    --depth_;
}

void BatchInterpreter::execute(std::string_view raw, Batch* batch, ShellOutput& out) {
    std::string line = strip_at(raw);
    if (line.empty() || line[0] == ':') return;
    std::string word = split_command_word(line).word;
    // Returning before split_redirections keeps a '>' inside a remark from creating a file.
    if (equal_nocase(word, "rem")) return;   // a remark may hold '>'
    if (equal_nocase(word, "if")) {
        // The redirection belongs to the command after the condition: a false condition
        // creates no file.
        dispatch(line, batch, out);
        return;
    }
    auto r = split_redirections(line);
    std::vector<std::string> redirected;
    if (r.input && !is_null_device(*r.input)) redirected.push_back(*r.input);
    // NUL and CON are devices, not paths, so they are not subject to confinement.
    if (r.output && !is_null_device(*r.output) && !equal_nocase(*r.output, "CON") && !equal_nocase(*r.output, "CON:"))
        redirected.push_back(*r.output);
    // The command's own paths too, before an output file is created for it.
    for (auto& p : command_paths(r.command)) redirected.push_back(p);
    if (!confined(line, redirected, out)) return;
    // A "<" file must exist before anything runs.
    if (r.input && !is_null_device(*r.input) && !fs().is_file(*r.input)) {
        out.line("File not found - " + *r.input);
        errorlevel_ = 1;
        return;
    }
    if (!r.output) {
        dispatch(r.command, batch, out);
        return;
    }
    if (is_null_device(*r.output)) {
        ShellOutput none;
        dispatch(r.command, batch, none);
        return;
    }
    if (equal_nocase(*r.output, "CON") || equal_nocase(*r.output, "CON:")) {
        dispatch(r.command, batch, console_);
        return;
    }
    // The file is created (or opened for ">>") before the command runs, as DOS does.
    std::unique_ptr<File> f = r.append && fs().is_file(*r.output) ? fs().open(*r.output, OpenMode::ReadWrite)
                                                                  : fs().create(*r.output);
    // For ">>" an existing file is opened without truncation, and otherwise one is created. Either
    // way it exists before the command runs.
    if (!f) {
        out.line("File creation error - " + *r.output);
        errorlevel_ = 1;
        return;
    }
    std::string captured;
    ShellOutput sink(&captured);
    dispatch(r.command, batch, sink);
    // Writing at the current size makes ">>" append. For a newly created file the size is 0.
    auto size = f->size();
    bool ok = size && f->seek(*size) &&
              (captured.empty() || f->write(captured.data(), captured.size()) == static_cast<long long>(captured.size()));
    // close runs even when the write failed, and its own failure also counts.
    ok = f->close() && ok;
    if (!ok) {
        out.line("Write error - " + *r.output);
        errorlevel_ = 1;
    }
}

void BatchInterpreter::dispatch(std::string_view raw, Batch* batch, ShellOutput& out) {
    std::string line = strip_at(raw);
    if (line.empty() || line[0] == ':') return;
    auto cw = split_command_word(line);
    std::string w = lower(cw.word);
    // "C:" alone changes the drive. "C: x" falls through to run_program.
    if (is_drive_word(w) && trim_blanks(cw.rest).empty()) {
        if (!fs().set_current_drive(w[0])) {
            out.line("Invalid drive");
            errorlevel_ = 1;
        } else {
            errorlevel_ = 0;
        }
        return;
    }
    if (w == "rem" || w == "cls") return;
    if (w == "echo") return do_echo(cw.rest, out);
    if (w == "if") return do_if(cw.rest, batch, out);
    if (w == "goto") return do_goto(cw.rest, batch, out);
    if (w == "call") return do_call(cw.rest, batch, out);
    if (w == "exit") return do_exit(split_arguments(cw.rest));
    if (auto fn = find_file_command(w)) {
        auto args = split_arguments(cw.rest);
        // Lines reached through "call" bypass execute, so the command's paths are checked here.
        // The command's return value becomes the errorlevel.
        if (!confined(line, file_command_paths(w, args), out)) return;
        errorlevel_ = fn(args, out);
        return;
    }
    run_program(cw.word, cw.rest, batch, false, out);
}

void BatchInterpreter::do_echo(const std::string& rest, ShellOutput& out) {
    if (rest.empty()) {
        out.line(echo_ ? "ECHO is on" : "ECHO is off");
        return;
    }
    // rest[0] is the delimiter, so "echo.hi" prints "hi" and "echo." prints an empty line. Only a
    // blank delimiter can switch echo on or off.
    std::string text = rest.substr(1);   // the delimiter after the word is not echoed
    if (rest[0] == ' ' || rest[0] == '\t') {
        std::string t = lower(trim_blanks(text));
        if (t == "off" || t == "on") {
            echo_ = t == "on";
            return;
        }
        if (t.empty()) {
            out.line(echo_ ? "ECHO is on" : "ECHO is off");
            return;
        }
    }
    out.line(text);
}

void BatchInterpreter::do_if(std::string_view rest, Batch* batch, ShellOutput& out) {
    std::string_view s = rest;
    std::string_view before = s;
    std::string word = take_token(s);
    bool negate = false;
    if (equal_nocase(word, "not")) {
        negate = true;
        before = s;
        word = take_token(s);
    }
    bool cond;
    if (equal_nocase(word, "exist")) {
        cond = exists_for_if(take_token(s));
    } else if (equal_nocase(word, "errorlevel")) {
        std::string n = take_token(s);
        if (!all_digits(n)) {
            out.line("Syntax error");
            errorlevel_ = 1;
            return;
        }
        // At most nine digits are read so stoi cannot overflow. "if errorlevel 2 cmd" runs cmd
        // when the errorlevel is 2 or more.
        cond = errorlevel_ >= std::stoi(n.substr(0, 9));
    } else {
        // string1==string2, compared as written (quotes included)
        auto eq = before.find("==");
        if (eq == std::string_view::npos) {
            out.line("Syntax error");
            errorlevel_ = 1;
            return;
        }
        std::string left = trim_blanks(before.substr(0, eq));
        s = before.substr(eq + 2);
        while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
        std::size_t end = 0;
        while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
        std::string right(s.substr(0, end));
        s.remove_prefix(end);
        cond = left == right;
    }
    std::string command = trim_blanks(s);
    if (command.empty()) {
        out.line("Syntax error");
        errorlevel_ = 1;
        return;
    }
    // Runs the command when the condition differs from `not`. Going through execute lets a
    // redirection apply only to it.
    if (cond != negate) execute(command, batch, out);
}

// Rereads the file and searches from the top. Labels compare case-insensitively on their first
// token, and execution resumes on the line after the label. A missing label ends the batch with
// errorlevel 1.
void BatchInterpreter::do_goto(std::string_view rest, Batch* batch, ShellOutput& out) {
    if (!batch) return;   // outside a batch there is nowhere to go
    std::string label = trim_blanks(rest);
    if (!label.empty() && label[0] == ':') label.erase(0, 1);
    std::string_view lv = label;
    label = take_token(lv);
    if (!batch->path.empty() && !fs().read_all(batch->path, batch->text)) {
        out.line("Batch file missing");
        batch->done = true;
        return;
    }
    const std::string& text = batch->text;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto nl = text.find('\n', pos);
        std::size_t after = nl == std::string::npos ? text.size() : nl + 1;
        std::string line = trim_blanks(std::string_view(text).substr(pos, after - pos));
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
        if (!line.empty() && line[0] == ':') {
            std::string_view name = std::string_view(line).substr(1);
            if (!label.empty() && equal_nocase(take_token(name), label)) {
                batch->next = after;
                return;
            }
        }
        pos = after;
    }
    out.line("Label not found");
    errorlevel_ = 1;
    batch->done = true;
}

void BatchInterpreter::do_call(std::string_view rest, Batch* batch, ShellOutput& out) {
    std::string line = trim_blanks(rest);
    // Builtins run in place. Any other word runs as a program with call set, so the calling batch
    // continues afterwards.
    if (line.empty()) return;
    auto cw = split_command_word(line);
    if (is_builtin(cw.word)) {
        dispatch(line, batch, out);
        return;
    }
    run_program(cw.word, cw.rest, batch, true, out);
}

void BatchInterpreter::do_exit(const std::vector<std::string>& args) {
    for (auto& a : args)
        if (all_digits(a)) {
            errorlevel_ = std::stoi(a.substr(0, 9));
            break;
        }
    exit_ = true;
}

void BatchInterpreter::run_program(const std::string& word, const std::string& rest, Batch* batch, bool call,
                                   ShellOutput& out) {
    auto args = split_arguments(rest);
    if (is_unpacker_word(word)) {
        if (!confined(trim_blanks(word + " " + rest), unpacker_paths(args), out)) return;
        UnpackerFailure failure;
        errorlevel_ = run_unpacker(args, out, &failure, &confinement_);
        // Only the first unpacker failure with code 2 or more is recorded. Lower codes still
        // become the errorlevel.
        if (failure.code >= 2 && !record_.unpacker) record_.unpacker = failure;
        return;
    }
    std::string ext = upper(extension_of(word));
    std::vector<std::string> candidates;
    // A word without an extension tries .COM, .EXE and .BAT in that order. Any other extension
    // yields no candidate and ends in "Bad command or file name".
    if (ext.empty())
        candidates = {word + ".COM", word + ".EXE", word + ".BAT"};
    else if (ext == ".BAT" || ext == ".COM" || ext == ".EXE")
        candidates = {word};
    for (auto& c : candidates) {
        if (!fs().is_file(c)) continue;
        if (!confined(trim_blanks(word + " " + rest), {c}, out)) return;
        if (upper(extension_of(c)) != ".BAT") {
            // Only batch files and the built-in unpacker run in the emulated DOS world.
            out.line("Cannot execute " + c);
            errorlevel_ = 1;
            return;
        }
        // %0 is the word as typed, and the command's arguments follow as %1 and up.
        std::vector<std::string> params{word};
        params.insert(params.end(), args.begin(), args.end());
        run_batch_file(c, std::move(params), out);
        // Started without "call", the new batch takes the place of the one that started it.
        if (batch && !call) batch->done = true;
        return;
    }
    out.line("Bad command or file name");
    errorlevel_ = 1;
}

}  // namespace qaro::shell
