/*
 * Builds qarotool's standard-error lines, each paired with its exit code, and checks paths for
 * commands, leaving the reason in `why`. Host reasons come from fs()'s last error, so host_reason
 * must follow the failing call directly.
 */
#include "report.h"

#include <cstdio>

#include "dos/dos_error_text.h"
#include "dos/file_system.h"

namespace qaro::tool {
namespace {

std::string line(std::string_view cmd, std::string_view file, std::string_view reason) {
    std::string l = "qarotool " + std::string(cmd) + ": ";
    const std::string prefix = std::string(file) + ": ";
    // The file prefix is skipped when the reason already starts with it: file "a.dbf" and reason
    // "a.dbf: damaged" give "qarotool CMD: a.dbf: damaged".
    if (!file.empty() && reason.substr(0, prefix.size()) != prefix) l += prefix;
    return l + std::string(reason);
}

}  // namespace

int usage_error(std::string_view form) {
    std::fprintf(stderr, "usage: qarotool %.*s\n", static_cast<int>(form.size()), form.data());
    return kExitUsage;
}

int usage_error(std::string_view form, std::string_view why) {
    std::fprintf(stderr, "usage: qarotool %.*s (%.*s)\n", static_cast<int>(form.size()), form.data(),
                 static_cast<int>(why.size()), why.data());
    return kExitUsage;
}

int failure(std::string_view cmd, std::string_view file, std::string_view reason) {
    // Flushing stdout first keeps earlier output ahead of this line when both streams share a
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line(cmd, file, reason).c_str());
    return kExitFailed;
}

void warning(std::string_view cmd, std::string_view file, std::string_view reason) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", line(cmd, file, reason).c_str());
}

std::string host_reason() { return dos_error_text(fs().last_error()); }

bool readable_file(std::string_view path, std::string& why) {
    if (fs().is_dir(path)) {
        why = "is a directory, not a file";
        return false;
    }
    // The open itself is the readability test, and host_reason then reports why it failed.
    if (!fs().open(path, OpenMode::Read)) {
        why = host_reason();
        return false;
    }
    return true;
}

bool existing_dir(std::string_view path, std::string& why) {
    if (fs().is_dir(path)) return true;
    why = fs().is_file(path) ? "is a file, not a directory" : "no such directory";
    return false;
}

}  // namespace qaro::tool
