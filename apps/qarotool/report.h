// How every qarotool command ends and reports: one line on standard error naming the file and
// the cause in the host's words, and one rule for the exit code.
#pragma once

#include <string>
#include <string_view>

namespace qaro::tool {

constexpr int kExitOk = 0;        // the command did what it was asked
constexpr int kExitFailed = 1;    // the input is damaged or the operation failed (the reason is given)
constexpr int kExitUsage = 2;     // the command line is wrong

// "usage: qarotool FORM" on standard error; returns kExitUsage.
int usage_error(std::string_view form);
// "usage: qarotool FORM (WHY)" on standard error; returns kExitUsage.
int usage_error(std::string_view form, std::string_view why);
// "qarotool CMD: FILE: REASON" on standard error (no FILE part when `file` is empty or the
// reason already begins with it); returns kExitFailed.
int failure(std::string_view cmd, std::string_view file, std::string_view reason);
// The same line for something that does not fail the command.
void warning(std::string_view cmd, std::string_view file, std::string_view reason);

// The host's reason for the file system's last error ("file not found", "access denied").
std::string host_reason();
// True when `path` is a file that can be opened for reading; otherwise false with the host's
// reason in `why` ("file not found", "is a directory").
bool readable_file(std::string_view path, std::string& why);
// True when `path` is an existing directory; otherwise false with the reason in `why`.
bool existing_dir(std::string_view path, std::string& why);

}  // namespace qaro::tool
