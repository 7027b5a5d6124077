// The run log for support. QARO_LOG=FILE (a host path) makes the run append to FILE one line per
// step of the run and one per message window it showed (as UTF-8), each line beginning with the
// date and time, and one per answer the user gave to a question. Unset or empty: nothing is
// written. A log that cannot be written never stops the run (the program says so once, from
// run_log_problem()).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qaro {

// Appends "YYYY-MM-DD hh:mm:ss <text>" to the log.
void log_line(std::string_view text);
// A step of the run: "step: <what>".
void log_step(std::string_view what);
// A message window: its lines (digraph text or display bytes) shown as UTF-8 under the selected
// Polish letter standard, joined by " / ".
void log_message(std::string_view title, const std::vector<std::string>& lines);

// An answer: "answer: <question> -> <answer>", both digraph text or display bytes, shown as UTF-8
// like messages.
void log_answer(std::string_view question, std::string_view answer);

// The log's host path ("" when there is none).
const std::string& run_log_path();
// Why the log cannot be written (the host's reason), nullopt when it can or there is none. Tries
// to open the file for appending; creates it when missing, as the first line would.
std::optional<std::string> run_log_problem();

// Tests: log into `host_path` from now on instead of QARO_LOG ("" writes nothing).
void set_run_log(std::string host_path);

}  // namespace qaro
