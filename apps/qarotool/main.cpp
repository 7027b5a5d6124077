// qarotool: the maker's and support staff's tool for package files, tables and variable files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "command.h"
#include "dos/host_file_system.h"
#include "host/host.h"
#include "screen/console.h"
#include "report.h"
#include "text_form.h"
#include "tools/product_version.h"

namespace qaro::tool {

static std::vector<Command>& registry() {
    static std::vector<Command> r;
    return r;
}

bool register_command(const Command& c) {
    registry().push_back(c);
    return true;
}

const std::vector<Command>& commands() { return registry(); }

}  // namespace qaro::tool

namespace {

struct HelpEntry {
    std::string form, text;
};

// Each usage line of a command is "FORM  DESCRIPTION" (two or more blanks between them); a line
// that begins with a blank continues the description above it. `only`: that command's lines.
std::vector<HelpEntry> help_entries(const char* only = nullptr) {
    std::vector<HelpEntry> out;
    // In name order: the order of registration depends on how the program was linked.
    auto sorted = qaro::tool::commands();
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return std::strcmp(a.name, b.name) < 0; });
    for (auto& c : sorted) {
        if (only && std::strcmp(c.name, only) != 0) continue;
        std::string u = c.usage;
        std::size_t start = 0;
        while (start < u.size()) {
            std::size_t nl = u.find('\n', start);
            std::string l = u.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
            start = nl == std::string::npos ? u.size() : nl + 1;
            std::size_t lead = l.find_first_not_of(' ');
            if (lead == std::string::npos) continue;
            if (lead > 0 && !out.empty()) {
                out.back().text += (out.back().text.empty() ? "" : " ") + l.substr(lead);
                continue;
            }
            std::size_t gap = l.find("  ", lead);
            std::size_t text = gap == std::string::npos ? std::string::npos : l.find_first_not_of(' ', gap);
            out.push_back({l.substr(lead, gap == std::string::npos ? std::string::npos : gap - lead),
                           text == std::string::npos ? "" : l.substr(text)});
        }
    }
    return out;
}

// Words of `text` in lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
    std::vector<std::string> lines(1);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(' ', pos);
        std::string word = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        if (word.empty()) continue;
        if (!lines.back().empty() && lines.back().size() + 1 + word.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + word;
    }
    return lines;
}

constexpr std::size_t kLineWidth = 100;

// `text` wrapped line by line: each of its lines is a paragraph (kept with its leading blanks).
std::vector<std::string> wrapped_paragraphs(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t nl = text.find('\n', start);
        std::string l = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? text.size() + 1 : nl + 1;
        const std::size_t lead = std::min(l.find_first_not_of(' '), l.size());
        if (lead == l.size()) {
            out.emplace_back();
            continue;
        }
        for (auto& w : wrapped(l.substr(lead), width - lead)) out.push_back(std::string(lead, ' ') + w);
    }
    return out;
}

void print_entries(FILE* out, const std::vector<HelpEntry>& entries) {
    std::size_t width = 0;
    for (auto& e : entries) width = std::max(width, e.form.size() + 9);   // "qarotool " + form
    for (auto& e : entries) {
        auto lines = wrapped(e.text, kLineWidth - width - 4);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string form = i == 0 ? "qarotool " + e.form : "";
            std::fprintf(out, "  %-*s  %s\n", static_cast<int>(width), form.c_str(), lines[i].c_str());
        }
    }
}

void usage(FILE* out) {
    std::fprintf(out, "usage: qarotool COMMAND ARGS...\n\n");
    auto entries = help_entries();
    entries.push_back({"COMMAND --help", "more about one command"});
    entries.push_back({"--version", "the version of the programs and of the file formats"});
    print_entries(out, entries);
    std::fprintf(out,
                 "\nTexts of tables, variable files and packages are shown and stored in a DOS code page:\n"
                 "  %s (default 852).\n"
                 "--json output is JSON Lines: one JSON object per line, a header object first.\n"
                 "Paths are host paths. Exit codes: 0 done, 1 the input is damaged or the operation\n"
                 "failed (the reason is on standard error), 2 the command line is wrong.\n",
                 qaro::tool::kCodePageOption);
}

// `qarotool COMMAND --help`: the command's forms and what more it has to say.
void command_usage(const qaro::tool::Command& c) {
    std::printf("usage:\n");
    print_entries(stdout, help_entries(c.name));
    if (c.details && *c.details) {
        std::printf("\n");
        for (const auto& paragraph_line : wrapped_paragraphs(c.details, kLineWidth)) std::printf("%s\n", paragraph_line.c_str());
    }
    std::printf("\nExit codes: 0 done, 1 the input is damaged or the operation failed, 2 the command line is wrong.\n");
}

}  // namespace

int main(int argc, char** argv) {
    // The host with its variables, read once, and how a command that shows screens gets its
    // console: everything below takes them from here.
    qaro::set_host(qaro::make_host());
    qaro::set_console_opener(qaro::run_console_opener(qaro::host()));
    if (argc < 2) {
        usage(stderr);
        return qaro::tool::kExitUsage;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help")) {
        usage(stdout);
        return qaro::tool::kExitOk;
    }
    if (!std::strcmp(argv[1], "--version")) {
        std::fputs(qaro::version_text("qarotool").c_str(), stdout);
        return qaro::tool::kExitOk;
    }
    const qaro::tool::Command* command = nullptr;
    for (auto& c : qaro::tool::commands())
        if (std::strcmp(c.name, argv[1]) == 0) command = &c;
    if (!command) {
        std::fprintf(stderr, "qarotool: unknown command '%s' (qarotool --help lists them)\n", argv[1]);
        return qaro::tool::kExitUsage;
    }
    // "qarotool COMMAND --help" (or -h first): the command's usage, whatever else is given.
    for (int i = 2; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || (i == 2 && !std::strcmp(argv[i], "-h"))) {
            command_usage(*command);
            return qaro::tool::kExitOk;
        }
    // The tool works on host paths whatever QARO_DRIVES says: drive C: is the host root and the
    // working directory is the host's, so "/srv/x.dbf", "data/x.dbf" and "data\\x.dbf" all work.
    qaro::set_fs(qaro::HostFileSystem::host_view());
    std::vector<std::string> args(argv + 2, argv + argc);
    try {
        return command->run(args);
    } catch (const qaro::ConsoleEnded& e) {
        // A command showing screens without a console to show them on, or a key script that ran
        // out: the command failed.
        qaro::set_console(nullptr);
        return qaro::tool::failure(command->name, "", e.message);
    }
}
