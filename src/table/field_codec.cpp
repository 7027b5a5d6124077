/*
 * Converts between the fixed-width bytes of C, N, F, D and L fields and Values. val reads the
 * VAL-style number prefix of a text, and field_number extends it with an exponent. decode_field
 * uses field_number for N and F fields. encode_field writes a Value of the field's own type back
 * into the bytes, and convert_for_field maps a Value of another type onto the field's type, or to
 * NIL. The functions share no state.
 */
#include "table/field_codec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qaro {

double val(std::string_view s) {
    // The longest prefix of the form [blanks][sign]digits[.digits], converted exactly.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    // num collects only the matched characters, so trailing text or a second point never reaches
    // the conversion: " -12.5x" yields "-12.5".
    std::string num;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) num += s[i++];
    bool any = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        num += s[i++];
        any = true;
    }
    if (i < s.size() && s[i] == '.') {
        num += s[i++];
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            num += s[i++];
            any = true;
        }
    }
    // A sign or point with no digit, such as "-." or an all-blank text, gives 0 without
    // converting.
    if (!any) return 0;
    // Up to 15 digits: the integer of the digits divided by a power of ten is exact and correctly
    // rounded, the same result strtod gives, at a fraction of its cost.
    std::uint64_t m = 0;
    // decimals stays -1 when there is no point and otherwise counts the fraction digits: "-12.50"
    // gives m=1250 and decimals=2, so r=12.5, which is then negated.
    int digits = 0, decimals = -1;
    bool neg = num[0] == '-';
    for (char c : num) {
        if (c == '.') {
            decimals = 0;
        } else if (c >= '0' && c <= '9') {
            m = m * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (decimals >= 0) ++decimals;
        }
    }
    // With at most 15 digits, m stays below 1e15 and is exact as a double, and decimals is at most
    // 15, so the kTen index is in range. Longer texts go to strtod instead.
    if (digits <= 15) {
        static const double kTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        double r = static_cast<double>(m) / kTen[decimals < 0 ? 0 : decimals];
        return neg ? -r : r;
    }
    return std::strtod(num.c_str(), nullptr);
}

double field_number(std::string_view s) {
    // The mantissa as VAL reads it; then an exponent right after it, which VAL would ignore.
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    bool digits = false;
    for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i)
        if (s[i] != '.') digits = true;
    // Without a digit before it or an E right after the mantissa, there is no exponent and VAL's
    // reading stands.
    if (!digits || i >= s.size() || (s[i] != 'E' && s[i] != 'e')) return val(s);
    std::size_t e = i + 1;
    if (e < s.size() && (s[e] == '-' || s[e] == '+')) ++e;
    std::size_t exp_digits = e;
    while (e < s.size() && s[e] >= '0' && s[e] <= '9') ++e;
    // "1.5E" or "1.5E+" has no exponent digits, so it falls back to VAL and gives 1.5.
    if (e == exp_digits) return val(s);
    // The conversion starts at the sign, after the blanks already skipped: "-2.5e+03" gives -2500.
    return std::strtod(std::string(s.substr(start, e - start)).c_str(), nullptr);
}

Value decode_field(const FieldDef& f, const char* p) {
    const auto w = static_cast<std::size_t>(f.width);
    switch (f.type) {
    case 'C': return Value(std::string(p, w));
    case 'N':
    case 'F': {
        // Numbers are read back as the text says (other programs write some in E-notation).
        return Value(field_number(std::string_view(p, w)));
    }
    // At most the first eight bytes, the YYYYMMDD form, are read, and fewer when the field is
    // narrower.
    case 'D': return Value(Date::from_dtos(std::string_view(p, w < 8 ? w : 8)));
    case 'L': return Value(w > 0 && (p[0] == 'T' || p[0] == 't' || p[0] == 'Y' || p[0] == 'y'));
    default: return Value(std::string(p, w));
    }
}

bool encode_field(const FieldDef& f, const Value& v, char* p, bool* overflow) {
    const auto w = static_cast<std::size_t>(f.width);
    if (overflow) *overflow = false;
    switch (f.type) {
    case 'C': {
        if (!v.is_text()) return false;
        const std::string& t = v.text();
        std::size_t n = t.size() < w ? t.size() : w;
        std::memcpy(p, t.data(), n);
        std::memset(p + n, ' ', w - n);
        return true;
    }
    case 'N':
    case 'F': {
        if (!v.is_number()) return false;
        const double n = v.number();
        // Only whole values within ±1e15 take this path; all other values go through str_number.
        if (n == static_cast<double>(static_cast<long long>(n)) && n > -1e15 && n < 1e15) {
            // Whole numbers need no rounding: lay the digits out directly.
            char buf[48];
            char* e = buf + sizeof buf;
            char* b = e;
            // Digits are laid out backwards from the buffer's end: the decimal zeros, the point,
            // the integer digits, then the sign. 42 in an N field of width 6 with 2 decimals gives
            // "42.00", stored as " 42.00".
            for (int d = 0; d < f.decimals; ++d) *--b = '0';
            if (f.decimals > 0) *--b = '.';
            unsigned long long u = static_cast<unsigned long long>(n < 0 ? -n : n);
            do {
                *--b = static_cast<char>('0' + u % 10);
                u /= 10;
            } while (u);
            if (n < 0) *--b = '-';
            const std::size_t len = static_cast<std::size_t>(e - b);
            // -123 in a width-3 field needs 4 bytes, so the field becomes "***" and overflow is
            // set.
            if (len > w) {
                std::memset(p, '*', w);
                if (overflow) *overflow = true;
            } else {
                std::memset(p, ' ', w - len);
                std::memcpy(p + (w - len), b, len);
            }
            return true;
        }
        std::string s = str_number(n, f.width, f.decimals);
        // Any result not exactly the field's width becomes asterisks, and overflow is set from
        // that.
        if (s.size() != w) s = std::string(w, '*');
        if (overflow) *overflow = s[0] == '*';
        std::memcpy(p, s.data(), w);
        return true;
    }
    case 'D': {
        if (!v.is_date()) return false;
        std::string s = v.date().dtos();
        // A field wider than eight bytes keeps its bytes past the eighth unchanged.
        std::memcpy(p, s.data(), w < 8 ? w : 8);
        return true;
    }
    case 'L':
        if (!v.is_logical()) return false;
        // A zero-width L field accepts the value but stores nothing.
        if (w > 0) p[0] = v.logical() ? 'T' : 'F';
        return true;
    default: return false;
    }
}

Value convert_for_field(const FieldDef& f, const Value& v) {
    const bool textual = f.type == 'C' || f.type == 'M';
    switch (v.type()) {
    case ValueType::Text:
        if (textual) return v;
        if (f.type == 'N' || f.type == 'F') return Value(val(v.text()));
        if (f.type == 'D') {
            std::string t = alltrim(v.text());
            // Only a text of exactly eight bytes after trimming is read as a date; anything else
            // gives the empty date.
            return Value(t.size() == 8 ? Date::from_dtos(t) : Date());
        }
        if (f.type == 'L') {
            std::string t = ltrim(v.text());
            char c = t.empty() ? ' ' : t[0];
            return Value(c == 'T' || c == 't' || c == 'Y' || c == 'y');
        }
        return Value();
    case ValueType::Number:
        if (f.type == 'N' || f.type == 'F') return v;
        if (textual) {
            // Like a number that overflows a numeric field: asterisks, never a cut-off number.
            std::string t = number_text(v.number());
            // Only a C field has its text replaced by asterisks; an M field takes the full text.
            if (f.type == 'C' && t.size() > static_cast<std::size_t>(f.width)) t.assign(f.width, '*');
            return Value(t);
        }
        return Value();
    case ValueType::Date:
        if (f.type == 'D') return v;
        if (textual) return Value(v.date().dtos());
        return Value();
    case ValueType::Logical:
        if (f.type == 'L') return v;
        if (textual) return Value(v.logical() ? "T" : "F");
        return Value();
    default: return Value();
    }
}

}  // namespace qaro
