/*
 * Appends timestamped lines to a support log whose path is read once from QARO_LOG and cached in a
 * function-local static; set_run_log replaces that cached path. Every entry goes through log_line,
 * which reopens the file for each line. Message and answer texts pass through P and then
 * oem_to_utf8 under the current standard, so digraph text and display bytes both come out as
 * UTF-8.
 */
#include "screen/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

#include "host/clock.h"
#include "host/environment.h"
#include "screen/polish_text.h"

namespace qaro {

namespace {

std::optional<std::string>& log_path() {
    static std::optional<std::string> path;   // nullopt: not yet read from the environment
    return path;
}

const std::string& target() {
    auto& p = log_path();
    if (!p) {
        // An unset variable becomes empty, which means no log. The cached value stops the
        // environment from being read again.
        p = environment().get("QARO_LOG").value_or("");
    }
    return *p;
}

}  // namespace

void log_line(std::string_view text) {
    const std::string& file = target();
    if (file.empty()) return;
    std::string d = today().dtos();   // YYYYMMDD
    // An 8-character date is split 4-2-2 and joined with dashes; a date of any other length is
    // written as it is.
    std::string stamp = d.size() == 8 ? d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2) : d;
    // Opened for each line, so that a run that is killed keeps every line written before.
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << stamp << ' ' << time_text() << ' ' << text << '\n';
}

void log_step(std::string_view what) { log_line("step: " + std::string(what)); }

void log_message(std::string_view title, const std::vector<std::string>& lines) {
    // Returning early skips the text conversion when nothing would be written.
    if (target().empty()) return;
    std::string text = "message:";
    if (!title.empty()) text += " [" + oem_to_utf8(P(title), polish_standard()) + "]";
    bool first = true;
    for (auto& l : lines) {
        text += first ? " " : " / ";
        text += oem_to_utf8(P(l), polish_standard());
        first = false;
    }
    log_line(text);
}

void log_answer(std::string_view question, std::string_view answer) {
    if (target().empty()) return;
    log_line("answer: " + oem_to_utf8(P(question), polish_standard()) + " -> " +
             oem_to_utf8(P(answer), polish_standard()));
}

const std::string& run_log_path() { return target(); }

std::optional<std::string> run_log_problem() {
    const std::string& file = target();
    if (file.empty()) return std::nullopt;
    errno = 0;
    std::FILE* f = std::fopen(file.c_str(), "ab");
    // errno is cleared first, so a nonzero value here comes from the failed fopen; otherwise a
    // generic reason is used.
    if (!f) return std::string(errno ? std::strerror(errno) : "cannot be opened");
    std::fclose(f);
    return std::nullopt;
}

// From now on QARO_LOG is no longer consulted, because the cache is no longer empty.
void set_run_log(std::string host_path) { log_path() = std::move(host_path); }

}  // namespace qaro
