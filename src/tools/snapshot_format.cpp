/*
 * Writes and reads the three text files of a pre-update copy: the state marker, the manifest and
 * the journal. Paths are written with %XX escapes, so no path holds a blank, and each line can be
 * split on blanks with the path as its last field. The marker parser takes its keys in any order
 * but needs both "state" and "copy". The manifest parser first checks the closing sum line against
 * every byte before it, then reads the entries and checks the end line's counts and that each path
 * stays inside the system. The journal parser folds W and C lines into one record per upper-case
 * path, and the last line for a path wins.
 */
#include "tools/snapshot_format.h"

#include <cstdio>
#include <cstdlib>

#include "dos/checksum.h"
#include "dos/dos_path.h"

namespace qaro::snapshot {

namespace {

// A reader refuses any other first line, so changing a layout needs a new number in its head.
constexpr std::string_view kManifestHead = "qarovor snapshot manifest 2";
constexpr std::string_view kJournalHead = "qarovor update journal 1";

// Blanks, control bytes, the escape sign itself and bytes above 0x7E are escaped, so an escaped
// path never holds a space; split_words and the journal parser depend on this when they split a
// line on spaces.
bool escaped_byte(unsigned char c) { return c < 0x21 || c == '%' || c > 0x7E; }

// For example "MY FILE.DBF" becomes "MY%20FILE.DBF", and "%" becomes "%25".
std::string escape_path(std::string_view p) {
    std::string out;
    for (unsigned char c : p) {
        if (escaped_byte(c)) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Accepts both letter cases, although escape_path writes only upper case; -1 marks a character
// that is not a hex digit.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reverses escape_path and gives nullopt for a "%" without two hex digits after it, such as "A%4"
// or "%G1"; every byte other than "%" passes through unchanged.
std::optional<std::string> unescape_path(std::string_view p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] != '%') {
            out += p[i];
            continue;
        }
        // The two digits sit at i+1 and i+2, so the text must reach at least i+3 characters.
        if (i + 2 >= p.size()) return std::nullopt;
        int hi = hex_digit(p[i + 1]), lo = hex_digit(p[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Splits off the first `n` blank-separated words; the rest of the line (the path) stays whole.
bool split_words(std::string_view line, std::size_t n, std::vector<std::string_view>& words, std::string_view& rest) {
    words.clear();
    std::size_t at = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) return false;
        words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    // The rest must not be empty, so a line that has its words but no path is refused.
    rest = line.substr(at);
    return !rest.empty();
}

// Allows at most 20 characters, the decimal length of the largest 64-bit value. The whole text
// must be used, and a leading sign is refused because strtoull would otherwise read "-1" as a huge
// value.
bool parse_number(std::string_view s, std::uint64_t& out, int base = 10) {
    if (s.empty() || s.size() > 20) return false;
    std::string t(s);
    char* end = nullptr;
    out = std::strtoull(t.c_str(), &end, base);
    return end && *end == '\0' && t[0] != '-' && t[0] != '+';
}

// "-" means no attributes. Otherwise each letter adds its bit, and any other letter fails,
// including a directory letter.
std::optional<unsigned> parse_attributes(std::string_view s) {
    if (s == "-") return 0u;
    unsigned bits = 0;
    for (char c : s) {
        switch (c) {
        case 'R': bits |= attr::kReadOnly; break;
        case 'H': bits |= attr::kHidden; break;
        case 'S': bits |= attr::kSystem; break;
        case 'A': bits |= attr::kArchive; break;
        default: return std::nullopt;
        }
    }
    return bits;
}

// Turns "hh:mm:ss" into seconds since midnight; for example "13:05:09" gives 13*3600+5*60+9 =
// 47109. The digits are checked first because hex_digit would also accept A-F.
std::optional<int> parse_hms(std::string_view s) {
    if (s.size() != 8 || s[2] != ':' || s[5] != ':') return std::nullopt;
    auto two = [&](std::size_t at) { return hex_digit(s[at]) * 10 + hex_digit(s[at + 1]); };
    for (std::size_t i : {0u, 1u, 3u, 4u, 6u, 7u})
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
    int h = two(0), m = two(3), sec = two(6);
    if (h > 23 || m > 59 || sec > 59) return std::nullopt;
    return h * 3600 + m * 60 + sec;
}

// The inverse of parse_hms, with hours wrapping at 24, so 90000 seconds prints as "01:00:00".
std::string hms(int seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return buf;
}

// A date as one word: YYYYMMDD, "00000000" when empty.
std::string date_word(Date d) { return d.empty() ? std::string("00000000") : d.dtos(); }

// Splits on LF and keeps a last line that has no LF. A trailing LF adds no empty line, and an
// empty text gives no lines at all.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);   // CR LF, and CRs an editor added
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

}  // namespace

// These words match the ones parse_marker accepts. A value outside the enum gives "", which
// parse_marker rejects as an unknown state.
const char* state_word(State s) {
    switch (s) {
    case State::Taking: return "taking";
    case State::Started: return "started";
    case State::Finished: return "finished";
    case State::Restoring: return "restoring";
    case State::Restored: return "restored";
    }
    return "";
}

// Letters come in R H S A order, so read-only plus archive gives "RA", and no bits gives "-".
std::string attribute_letters(unsigned bits) {
    std::string s;
    if (bits & attr::kReadOnly) s += 'R';
    if (bits & attr::kHidden) s += 'H';
    if (bits & attr::kSystem) s += 'S';
    if (bits & attr::kArchive) s += 'A';
    return s.empty() ? "-" : s;
}

// An empty by, after or package is written as "-", which parse_marker reads back as empty. An
// empty date is written as "00000000".
std::string format_marker(const Marker& m) {
    std::string s;
    s += std::string("state ") + state_word(m.state) + "\n";
    s += std::string("copy ") + (m.has_copy ? "yes" : "no") + "\n";
    s += "by " + (m.by.empty() ? std::string("-") : m.by) + "\n";
    s += "taken " + date_word(m.date) + " " + hms(m.seconds) + "\n";
    s += "after " + (m.after.empty() ? std::string("-") : escape_path(m.after)) + "\n";
    s += "package " + (m.package.empty() ? std::string("-") : escape_path(m.package)) + "\n";
    return s;
}

// Fails on unknown keys, unknown state or copy words and badly escaped paths; a repeated key
// overwrites the earlier one. The "taken" line is lenient: a value of the wrong length leaves the
// default date and time, and an invalid time reads as 0.
std::optional<Marker> parse_marker(std::string_view text, std::string* error) {
    auto bad = [&](const std::string& why) -> std::optional<Marker> {
        if (error) *error = why;
        return std::nullopt;
    };
    Marker m;
    bool have_state = false, have_copy = false;
    for (std::string_view line : lines_of(text)) {
        if (line.empty()) continue;
        std::size_t blank = line.find(' ');
        std::string_view key = line.substr(0, blank);
        std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (key == "state") {
            if (value == "taking") m.state = State::Taking;
            else if (value == "started") m.state = State::Started;
            else if (value == "finished") m.state = State::Finished;
            else if (value == "restoring") m.state = State::Restoring;
            else if (value == "restored") m.state = State::Restored;
            else return bad("unknown state \"" + std::string(value) + "\"");
            have_state = true;
        } else if (key == "copy") {
            if (value != "yes" && value != "no") return bad("unknown copy flag \"" + std::string(value) + "\"");
            m.has_copy = value == "yes";
            have_copy = true;
        } else if (key == "by") {
            m.by = value == "-" ? "" : std::string(value);
        } else if (key == "taken") {
            // 17 is the length of "YYYYMMDD hh:mm:ss": the date, one blank and the time from
            // position 9.
            if (value.size() == 17) {
                m.date = Date::from_dtos(value.substr(0, 8));
                m.seconds = parse_hms(value.substr(9)).value_or(0);
            }
        } else if (key == "after" || key == "package") {
            auto v = value == "-" ? std::optional<std::string>("") : unescape_path(value);
            if (!v) return bad("damaged line \"" + std::string(line) + "\"");
            (key == "after" ? m.after : m.package) = *v;
        } else {
            return bad("unknown line \"" + std::string(line) + "\"");
        }
    }
    // Only state and copy are required; every other key keeps its default when it is missing.
    if (!have_state || !have_copy) return bad("the state or the copy flag is missing");
    return m;
}

// Counts the entries that are not directories.
std::uint64_t Manifest::files() const {
    std::uint64_t n = 0;
    for (const auto& e : entries) n += e.directory ? 0 : 1;
    return n;
}

// Adds up the lengths of the file entries only, since directories carry no length.
std::uint64_t Manifest::bytes() const {
    std::uint64_t n = 0;
    for (const auto& e : entries) n += e.directory ? 0 : e.length;
    return n;
}

// A directory's letters are written without its directory bit, because parse_attributes knows no
// letter for it and parse_manifest adds the bit back. The closing sum covers s as it stands, up to
// and including the end line's LF.
std::string format_manifest(const Manifest& m) {
    std::string s(kManifestHead);
    s += "\nversion " + (m.version.empty() ? std::string("-") : escape_path(m.version)) + "\n";
    std::uint64_t files = 0, dirs = 0;
    char buf[96];
    for (const auto& e : m.entries) {
        if (e.directory) {
            ++dirs;
            s += "D " + attribute_letters(e.attributes & ~attr::kDirectory) + " " + escape_path(e.path) + "\n";
        } else {
            ++files;
            // The widest prefix has a 20-digit length, four letters, an 8-digit date, an
            // 8-character time and 8 hex digits, which fits in 96 bytes.
            std::snprintf(buf, sizeof buf, "F %llu %s %s %s %08X ", static_cast<unsigned long long>(e.length),
                          attribute_letters(e.attributes).c_str(), date_word(e.time.date).c_str(), hms(e.time.seconds).c_str(),
                          static_cast<unsigned>(e.crc));
            s += buf + escape_path(e.path) + "\n";
        }
    }
    std::snprintf(buf, sizeof buf, "end %llu %llu\n", static_cast<unsigned long long>(files),
                  static_cast<unsigned long long>(dirs));
    s += buf;
    std::snprintf(buf, sizeof buf, "sum %08X\n", static_cast<unsigned>(crc32_of(s)));
    s += buf;
    return s;
}

// Each backslash-separated part must be a name that name_error accepts. A leading, trailing or
// doubled backslash gives an empty part, so "\X", "X\" and "A\\B" all fail.
bool path_inside_system(std::string_view path) {
    if (path.empty() || path.find('/') != std::string_view::npos || path.find(':') != std::string_view::npos) return false;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('\\', at);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (part.empty() || part == "." || part == ".." || name_error(part) != doserr::kNone) return false;
        at = end + 1;
    }
    return true;
}

// Checks the sum before reading any entry, so a manifest edited by hand is refused as a whole.
// After that, n follows the current line so that each message names its line (n+1).
std::optional<Manifest> parse_manifest(std::string_view text, std::string* error) {
    auto lines = lines_of(text);
    std::size_t n = 0;
    auto bad = [&](const std::string& why) -> std::optional<Manifest> {
        if (error) *error = "line " + std::to_string(n + 1) + ": " + why;
        return std::nullopt;
    };
    if (lines.empty() || lines[0] != kManifestHead) return bad("not a snapshot manifest of this version");
    // The sum covers every byte before the last line: a line removed, added or changed by hand
    // makes the whole manifest untrusted.
    std::string_view body = text;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
    // Trailing CRs and LFs were trimmed just before this, so the last LF found ends the line
    // before the sum line. text[0..last] is then exactly the bytes format_manifest summed.
    const std::size_t last = body.rfind('\n');
    const std::string_view sum_line = last == std::string_view::npos ? body : body.substr(last + 1);
    std::uint64_t stored = 0;
    // 12 is "sum " plus eight hex digits.
    if (last == std::string_view::npos || sum_line.rfind("sum ", 0) != 0 || sum_line.size() != 12 ||
        !parse_number(sum_line.substr(4), stored, 16))
        return bad("the manifest's sum line is missing");
    if (crc32_of(text.substr(0, last + 1)) != static_cast<std::uint32_t>(stored))
        return bad("the manifest's sum differs: it was changed after it was written");
    // The lines are split again without the sum line, so the entry loop never sees it.
    lines = lines_of(text.substr(0, last + 1));

    Manifest m;
    n = 1;
    if (lines.size() < 2 || lines[1].rfind("version ", 0) != 0) return bad("the version line is missing");
    auto version = lines[1].substr(8) == "-" ? std::optional<std::string>("") : unescape_path(lines[1].substr(8));
    if (!version) return bad("damaged version line");
    m.version = *version;
    std::uint64_t files = 0, dirs = 0;
    std::vector<std::string_view> w;
    std::string_view rest;
    for (n = 2; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (line.rfind("end ", 0) == 0) {
            std::uint64_t f = 0, d = 0;
            if (!split_words(line, 2, w, rest) || !parse_number(w[1], f) || !parse_number(rest, d))
                return bad("damaged end line");
            // The counts must match the entries actually read, and only empty lines may follow the
            // end line.
            if (f != files || d != dirs) return bad("the end line counts differ from the entries");
            for (std::size_t k = n + 1; k < lines.size(); ++k)
                if (!lines[k].empty()) return bad("text after the end line");
            return m;
        }
        ManifestEntry e;
        if (line.rfind("D ", 0) == 0) {
            if (!split_words(line, 2, w, rest)) return bad("damaged directory line");
            auto a = parse_attributes(w[1]);
            auto p = unescape_path(rest);
            if (!a || !p) return bad("damaged directory line");
            e.directory = true;
            e.attributes = *a | attr::kDirectory;
            e.path = *p;
            ++dirs;
        } else if (line.rfind("F ", 0) == 0) {
            std::uint64_t crc = 0;
            if (!split_words(line, 6, w, rest) || !parse_number(w[1], e.length) || w[5].size() != 8 ||
                !parse_number(w[5], crc, 16))
                return bad("damaged file line");
            auto a = parse_attributes(w[2]);
            auto t = parse_hms(w[4]);
            auto p = unescape_path(rest);
            e.time.date = Date::from_dtos(w[3]);
            // The date "00000000" stands for the empty date. Any other word that Date::from_dtos
            // turns into an empty date counts as damage.
            if (!a || !t || !p || (e.time.date.empty() && w[3] != "00000000")) return bad("damaged file line");
            e.attributes = *a;
            e.time.seconds = *t;
            e.crc = static_cast<std::uint32_t>(crc);
            e.path = *p;
            ++files;
        } else {
            return bad("unknown line");
        }
        // Every entry, directory or file, is checked before it is kept, so a restore never gets a
        // path that leaves the system directory.
        if (!path_inside_system(e.path)) return bad("path not inside the system: " + escape_path(e.path));
        m.entries.push_back(std::move(e));
    }
    // Reached when the lines run out before an end line, for example when the file was cut short.
    return bad("the manifest is cut short (no end line)");
}

}  // namespace qaro::snapshot

namespace qaro::snapshot {

std::string journal_head() { return std::string(kJournalHead) + "\n"; }

// This line is written before the change, so a stop in the middle leaves the path marked as being
// changed.
std::string journal_intent(std::string_view path) { return "W " + escape_path(path) + "\n"; }

// Writes "-" when the file is gone after the change; otherwise it writes the length and the change
// stamp, which may be negative.
std::string journal_commit(std::string_view path, const std::optional<DirEntry>& after) {
    if (!after) return "C " + escape_path(path) + " -\n";
    char buf[64];
    std::snprintf(buf, sizeof buf, " %llu %lld\n", static_cast<unsigned long long>(after->size),
                  static_cast<long long>(after->changed));
    return "C " + escape_path(path) + buf;
}

std::optional<Journal> parse_journal(std::string_view text, std::string* error) {
    auto lines = lines_of(text);
    std::size_t n = 0;
    auto bad = [&](const std::string& why) -> std::optional<Journal> {
        if (error) *error = "line " + std::to_string(n + 1) + ": " + why;
        return std::nullopt;
    };
    if (lines.empty() || lines[0] != kJournalHead) return bad("not an update journal");
    // A last line without its line end was cut short by a stop: it records nothing.
    if (!text.empty() && text.back() != '\n') lines.pop_back();
    Journal j;
    for (n = 1; n < lines.size(); ++n) {
        std::string_view line = lines[n];
        if (line.rfind("W ", 0) == 0) {
            auto p = unescape_path(line.substr(2));
            if (!p || p->empty()) return bad("damaged line");
            // A W line resets the record to uncommitted, so a write that began and has no later C
            // stays uncommitted. Keys are in upper case, so paths that differ only in case share
            // one record.
            JournalRecord& r = j.records[upper(*p)];
            r = JournalRecord{};
        } else if (line.rfind("C ", 0) == 0) {
            JournalRecord r;
            r.committed = true;
            std::optional<std::string> p;
            // Escaped paths hold no blank, so a line ending in " -" can only be the form for a
            // file that is gone.
            if (line.size() > 2 && line.ends_with(" -")) {
                p = unescape_path(line.substr(2, line.size() - 4));
            } else {
                // "C <path> <length> <stamp>": the path is the part before the last two words.
                const std::size_t b = line.rfind(' ');
                // b must lie past "C x" so that at least one path character remains; a is then the
                // blank just before the length.
                const std::size_t a = b == std::string_view::npos || b < 3 ? std::string_view::npos : line.rfind(' ', b - 1);
                std::uint64_t length = 0;
                if (a == std::string_view::npos || a < 3 || !parse_number(line.substr(a + 1, b - a - 1), length))
                    return bad("damaged line");
                const std::string_view stamp = line.substr(b + 1);
                const bool negative = !stamp.empty() && stamp[0] == '-';
                std::uint64_t magnitude = 0;
                if (!parse_number(negative ? stamp.substr(1) : stamp, magnitude)) return bad("damaged line");
                r.present = true;
                r.length = length;
                // The sign is taken apart and put back after parsing, so "-5" gives -5.
                r.stamp = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
                p = unescape_path(line.substr(2, a - 2));
            }
            if (!p || p->empty()) return bad("damaged line");
            j.records[upper(*p)] = r;
        } else if (!line.empty()) {
            return bad("unknown line");
        }
    }
    return j;
}

}  // namespace qaro::snapshot
