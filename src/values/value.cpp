/*
 * Holds dates as Julian Day Numbers and converts them to and from year, month and day and the
 * xBase text forms. It also gives the Value variant its typed accessors, emptiness and equality,
 * plus byte-wise trimming, case and number formatting helpers. Each accessor falls back to a
 * neutral value when the variant holds another type. Arrays are shared between copies until
 * array_mut detaches the one being changed.
 */
#include "values/value.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qaro {

namespace {
// Fliegel-Van Flandern conversion, proleptic Gregorian calendar.
long ymd_to_jdn(long y, long m, long d) {
    // `a` is 1 for January and February and 0 otherwise, so the year is counted from March and a
    // leap day falls at its end; this makes `mm` run 0..11 from March.
    long a = (14 - m) / 12;
    long yy = y + 4800 - a;
    long mm = m + 12 * a - 3;
    return d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
}

// Gregorian rule: 1900 is not a leap year, 2000 is.
bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Expects `m` in 1..12; from_ymd checks the month before calling, thanks to the short-circuit
    // of its condition.
    return m == 2 && leap(y) ? 29 : d[m - 1];
}
}  // namespace

Date Date::from_jdn(long jdn) {
    Date d;
    // A number outside kMinJdn..kMaxJdn leaves `jdn_` at 0, the empty date.
    if (jdn >= kMinJdn && jdn <= kMaxJdn) d.jdn_ = jdn;
    return d;
}

Date Date::from_ymd(int year, int month, int day) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return Date();
    return from_jdn(ymd_to_jdn(year, month, day));
}

Date Date::from_dtos(std::string_view s) {
    // Anything but exactly eight digits, including eight blanks, gives the empty date; digits such
    // as "00000101" pass here but from_ymd refuses year 0.
    if (s.size() != 8) return Date();
    int v[8];
    for (int i = 0; i < 8; ++i) {
        if (s[i] < '0' || s[i] > '9') return Date();
        v[i] = s[i] - '0';
    }
    return from_ymd(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], v[4] * 10 + v[5], v[6] * 10 + v[7]);
}

void Date::ymd(int& year, int& month, int& day) const {
    if (empty()) {
        year = month = day = 0;
        return;
    }
    // Inverse of ymd_to_jdn: `b` counts 400-year cycles of 146097 days, `d` 4-year cycles of 1461
    // days, and `m` the month counted from March. The last steps turn m 10 and 11 into January and
    // February of the following year.
    long a = jdn_ + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long d = (4 * c + 3) / 1461;
    long e = c - 1461 * d / 4;
    long m = (5 * e + 2) / 153;
    day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    month = static_cast<int>(m + 3 - 12 * (m / 10));
    year = static_cast<int>(100 * b + d - 4800 + m / 10);
}

std::string Date::dtos() const {
    // Eight blanks keep the same width as a filled "YYYYMMDD".
    if (empty()) return std::string(8, ' ');
    int y, m, d;
    ymd(y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

std::string Date::dtoc() const {
    if (empty()) return "  .  .  ";
    int y, m, d;
    ymd(y, m, d);
    char buf[16];
    // Only the last two digits of the year are printed, so years a century apart give the same
    // text.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%02d", d, m, y % 100);
    return buf;
}

char type_letter(ValueType t) {
    switch (t) {
        case ValueType::Nil: return 'U';
        case ValueType::Text: return 'C';
        case ValueType::Number: return 'N';
        case ValueType::Date: return 'D';
        case ValueType::Logical: return 'L';
        case ValueType::Array: return 'A';
    }
    // Reached only for a value outside the enum.
    return 'U';
}

const std::string& Value::text() const {
    static const std::string none;
    auto p = std::get_if<std::string>(&v_);
    return p ? *p : none;
}

double Value::number() const {
    auto p = std::get_if<double>(&v_);
    return p ? *p : 0.0;
}

Date Value::date() const {
    auto p = std::get_if<Date>(&v_);
    return p ? *p : Date();
}

bool Value::logical() const {
    auto p = std::get_if<bool>(&v_);
    return p ? *p : false;
}

const Array& Value::array() const {
    static const Array none;
    auto p = std::get_if<std::shared_ptr<Array>>(&v_);
    // A null shared pointer also reads as the empty array.
    return p && *p ? **p : none;
}

// A Value that is not an array, NIL included, loses its old content and becomes a new empty array.
// An array shared with another Value (use_count above 1) is copied first, so the other holders
// keep their elements. The returned reference lasts until `v_` changes again.
Array& Value::array_mut() {
    auto p = std::get_if<std::shared_ptr<Array>>(&v_);
    if (!p) {
        v_ = std::make_shared<Array>();
        p = std::get_if<std::shared_ptr<Array>>(&v_);
    } else if (p->use_count() > 1) {
        *p = std::make_shared<Array>(**p);
    }
    return **p;
}

bool Value::is_empty() const {
    switch (type()) {
        case ValueType::Nil: return true;
        // Empty text, or text of only blanks, tabs, CR and LF, counts as empty.
        case ValueType::Text: return text().find_first_not_of(" \t\r\n") == std::string::npos;
        case ValueType::Number: return number() == 0.0;
        case ValueType::Date: return date().empty();
        case ValueType::Logical: return !logical();
        case ValueType::Array: return array().empty();
    }
    return true;
}

bool operator==(const Value& a, const Value& b) {
    // There is no conversion across types: the number 1 and the text "1" differ.
    if (a.type() != b.type()) return false;
    switch (a.type()) {
        case ValueType::Nil: return true;
        case ValueType::Text: return a.text() == b.text();
        case ValueType::Number: return a.number() == b.number();
        case ValueType::Date: return a.date() == b.date();
        case ValueType::Logical: return a.logical() == b.logical();
        // Vector equality calls this operator for each element, so nested arrays compare
        // recursively.
        case ValueType::Array: return a.array() == b.array();
    }
    return false;
}

std::string rtrim(std::string_view s) {
    auto e = s.find_last_not_of(' ');
    // Only spaces are trimmed here, not tabs.
    return e == std::string_view::npos ? std::string() : std::string(s.substr(0, e + 1));
}

std::string ltrim(std::string_view s) {
    auto b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

std::string alltrim(std::string_view s) { return ltrim(rtrim(s)); }

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}

std::string lower(std::string_view s) {
    std::string r(s);
    for (auto& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

std::string pad_right(std::string_view s, std::size_t width) {
    // Cuts or fills to exactly `width`: "ABCDE" at width 3 gives "ABC", "AB" at width 4 gives "AB
    // ".
    std::string r(s.substr(0, std::min(s.size(), width)));
    r.resize(width, ' ');
    return r;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Subtracting 32 maps ASCII lower case to upper case; bytes above 127 are compared
        // unchanged.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

bool equal_trimmed(std::string_view a, std::string_view b) { return rtrim(a) == rtrim(b); }

std::string str_number(double n, int width, int decimals) {
    if (width <= 0) return std::string();
    if (decimals < 0) decimals = 0;
    char buf[400];
    // Non-finite numbers and widths over 300 give a field of asterisks.
    if (!std::isfinite(n) || width > 300) return std::string(static_cast<std::size_t>(width), '*');
    std::snprintf(buf, sizeof buf, "%*.*f", width, decimals, n);
    std::string s(buf);
    // A result wider than the field is replaced: 1234.5 at width 5 with 1 decimal prints "1234.5"
    // (6 characters) and becomes "*****".
    if (s.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
    return s;
}

std::string number_text(double n) {
    if (!std::isfinite(n)) return "0";
    char buf[64];
    // Tries 1 to 17 significant digits until the text reads back as the same double; 17 digits
    // always round-trip, so `buf` ends holding an exact form. For example 0.1 stops at precision 1
    // with "0.1".
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, n);
        if (std::strtod(buf, nullptr) == n) break;
    }
    std::string s(buf);
    // Print plain decimals instead of exponent form where the number allows it.
    if (s.find('e') != std::string::npos && std::fabs(n) < 1e15 && std::fabs(n) >= 1e-6) {
        std::snprintf(buf, sizeof buf, "%.10f", n);
        s = buf;
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    return s;
}

}  // namespace qaro
