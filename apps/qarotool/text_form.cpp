/*
 * Converts between the suite's code-page bytes and host UTF-8. Each byte that is shown passes
 * through shown_char, and any byte it refuses becomes a \xNN escape. The display forms differ only
 * in their extra escapes: quoted_text escapes '"' and '\', bracket_text doubles '\', and path_text
 * adds none. JSON output goes through append_json_char.
 */
#include "text_form.h"

#include <cmath>
#include <cstdio>

namespace qaro::tool {
namespace {

std::string hex_escape(unsigned char c) {
    char b[8];
    // Two uppercase hex digits: byte 0x9D gives \x9D, four characters plus the terminator.
    std::snprintf(b, sizeof b, "\\x%02X", c);
    return b;
}

// The character a byte stands for under the form, or nullopt when it is shown escaped.
std::optional<char32_t> shown_char(unsigned char c, const TextForm& form) {
    // Under raw, only bytes 32 to 126 show as themselves.
    if (form.raw) return c >= 32 && c < 127 ? std::optional<char32_t>(c) : std::nullopt;
    return code_page_char(c, form.cp);
}

}  // namespace

bool take_text_form(std::vector<std::string>& args, TextForm& form, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name;
        // Other arguments keep their order in rest; each --cp found overwrites form, so the last
        // one wins.
        if (args[i] == "--cp") {
            if (i + 1 >= args.size()) {
                error = "--cp needs a code page: 852, mazowia, 437, ascii or raw";
                return false;
            }
            name = args[++i];
        } else if (args[i].rfind("--cp=", 0) == 0) {
            name = args[i].substr(5);
        } else {
            rest.push_back(args[i]);
            continue;
        }
        if (name == "raw" || name == "RAW") {
            form.raw = true;
        } else if (auto cp = code_page_named(name)) {
            // Choosing a code page clears raw, so "--cp raw --cp 852" ends with 852.
            form.raw = false;
            form.cp = *cp;
        } else {
            error = "unknown code page '" + name + "' (852, mazowia, 437, ascii or raw)";
            return false;
        }
    }
    // On error the function returns before this line, so args stays as given.
    args = std::move(rest);
    return true;
}

std::string quoted_text(std::string_view bytes, const TextForm& form) {
    std::string r = "\"";
    for (unsigned char c : bytes) {
        auto ch = shown_char(c, form);
        // A quote or backslash is escaped even when the code page shows it, so the quoted form
        // stays unambiguous: a"b becomes "a\x22b".
        if (ch && c != '"' && c != '\\')
            append_utf8(r, *ch);
        else
            r += hex_escape(c);
    }
    return r + "\"";
}

std::string value_shown(const Value& v, const TextForm& form) {
    switch (v.type()) {
        case ValueType::Nil: return "NIL";
        case ValueType::Text: return quoted_text(v.text(), form);
        case ValueType::Number: return number_text(v.number());
        case ValueType::Date: return v.date().empty() ? "EMPTY" : v.date().dtos();
        case ValueType::Logical: return v.logical() ? "T" : "F";
        case ValueType::Array: {
            std::string r = "{";
            // Elements are shown recursively, so nested arrays give nested braces: {1, {"a"}}.
            for (std::size_t i = 0; i < v.array().size(); ++i) r += (i ? ", " : "") + value_shown(v.array()[i], form);
            return r + "}";
        }
    }
    return "NIL";
}

std::string value_json(const Value& v, const TextForm& form) {
    switch (v.type()) {
        case ValueType::Nil: return "null";
        case ValueType::Text: return json_text(v.text(), form);
        // NaN and infinities have no JSON form, so they become null.
        case ValueType::Number: return std::isfinite(v.number()) ? number_text(v.number()) : "null";
        case ValueType::Date: return "\"" + (v.date().empty() ? std::string() : v.date().dtos()) + "\"";
        case ValueType::Logical: return v.logical() ? "true" : "false";
        case ValueType::Array: {
            std::string r = "[";
            for (std::size_t i = 0; i < v.array().size(); ++i) r += (i ? "," : "") + value_json(v.array()[i], form);
            return r + "]";
        }
    }
    return "null";
}

std::string bracket_text(std::string_view bytes, const TextForm& form) {
    std::string r;
    for (unsigned char c : bytes) {
        // Doubling keeps a literal backslash from reading as the start of a \xNN escape.
        if (c == '\\') {
            r += "\\\\";
        } else if (auto ch = shown_char(c, form)) {
            append_utf8(r, *ch);
        } else {
            r += hex_escape(c);
        }
    }
    return r;
}

std::string path_text(std::string_view bytes, const TextForm& form) {
    std::string r;
    for (unsigned char c : bytes) {
        if (auto ch = shown_char(c, form))
            append_utf8(r, *ch);
        else
            r += hex_escape(c);
    }
    return r;
}

namespace {
// JSON escapes of the characters that need one; every other character as UTF-8.
void append_json_char(std::string& r, char32_t ch) {
    if (ch == '"' || ch == '\\') {
        r += '\\';
        r += static_cast<char>(ch);
    } else if (ch < 0x20 || ch == 0x7F) {
        char b[8];
        std::snprintf(b, sizeof b, "\\u%04x", static_cast<unsigned>(ch));
        r += b;
    } else {
        append_utf8(r, ch);
    }
}
}  // namespace

std::string json_text(std::string_view bytes, const TextForm& form) {
    std::string r = "\"";
    // Under raw, bracket_text yields only ASCII, so each char passed on is below 0x80.
    if (form.raw) {
        for (char c : bracket_text(bytes, form)) append_json_char(r, static_cast<unsigned char>(c));
        return r + "\"";
    }
    for (unsigned char c : bytes) {
        // Bytes below 0x80 are taken as ASCII without the code page; higher bytes that it cannot
        // convert become U+FFFD.
        if (c < 0x80) {
            append_json_char(r, c);
        } else if (auto ch = code_page_char(c, form.cp)) {
            append_json_char(r, *ch);
        } else {
            append_json_char(r, 0xFFFD);
        }
    }
    return r + "\"";
}

std::string json_host_text(std::string_view host_text) {
    std::string r = "\"";
    std::size_t i = 0;
    while (i < host_text.size()) {
        auto ch = next_utf8(host_text, i);
        // Where next_utf8 finds no valid character, U+FFFD stands in.
        append_json_char(r, ch ? *ch : 0xFFFD);
    }
    return r + "\"";
}

std::optional<std::string> stored_text(std::string_view typed, const TextForm& form, std::string& why) {
    if (form.raw) return std::string(typed);
    std::string reason;
    auto bytes = utf8_to_code_page(typed, form.cp, &reason);
    // The reason names the form as --cp takes it, e.g. "... (--cp ascii)".
    if (!bytes) why = reason + " (--cp " + form_name(form) + ")";
    return bytes;
}

std::string form_name(const TextForm& form) {
    if (form.raw) return "raw";
    switch (form.cp) {
        case CodePage::Mazowia: return "mazowia";
        case CodePage::Cp852: return "852";
        case CodePage::Cp437: return "437";
        case CodePage::Ascii: return "ascii";
    }
    // A code page outside the cases falls back to the name 852.
    return "852";
}

}  // namespace qaro::tool
