// qarotool dbf: shows a table's structure and records in a plain, greppable form, or as JSON lines.
#include <cmath>
#include <cstdio>

#include "command.h"
#include "table/dbf_table.h"
#include "report.h"
#include "text_form.h"

namespace qaro::tool {
namespace {

// The usage line that every argument error passes to usage_error.
constexpr const char* kForm = "dbf FILE [--json] [--cp CP]";

// Damaged memos named one line each, up to this many; the rest are counted.
constexpr std::size_t kMemoErrorsShown = 20;

// A numeric field as the value it holds: with the field's decimals, or with fewer when the value
// needs more room than they leave (other programs store "328239523.00000000000000" in N(24,15)).
// Asterisks of an overflow stored in the field, and a value no number text can give (an exponent
// too large), are shown as stored; in JSON those are strings, every other value a number.
std::string number_field(DbfTable& t, int i, const FieldDef& f, bool for_json, const TextForm& form) {
    // The field's bytes exactly as stored in the current record, from its offset for its full
    // width, then trimmed. Asterisks that an overflow left in the field are seen here, before any
    // conversion into a number.
    std::string raw = alltrim(std::string(t.record_bytes() + t.field_offset(i), static_cast<std::size_t>(f.width)));
    // The same field as get() converts it. It is used for the output unless the stored text or the
    // result rules it out.
    const double n = t.get(i).number();
    // Stored asterisks, or a result that is infinite or NaN, go out as the trimmed stored text.
    // JSON quotes them through json_text, so the record line stays valid.
    if (raw.find('*') != std::string::npos || !std::isfinite(n)) return for_json ? json_text(raw, form) : raw;
    // Tries the field's own decimals first, then one fewer each time down to zero; the first text
    // that str_number gives without a leading asterisk is used. For example, 328239523 in N(24,15)
    // needs 9+1+15 = 25 characters at 15 decimals, one more than the width, and 24 at 14 decimals,
    // so 14 decimals are shown.
    for (int d = f.decimals; d >= 0; --d) {
        std::string shown = str_number(n, f.width, d);
        if (shown[0] != '*') return alltrim(shown);
    }
    // Reached only when even zero decimals give a leading asterisk from str_number.
    return number_text(n);   // the stored text saved room with an exponent
}

// Parses the arguments, opens the table and prints its header and field list. It then prints one
// line per record in record-number order, and last puts the table's warning and the memo errors on
// standard error.
int run_dbf(const std::vector<std::string>& given) {
    // A copy, because take_text_form is given the vector to work on. The loop below rejects any
    // argument still beginning with '-' other than --json.
    std::vector<std::string> args = given;
    TextForm form;
    std::string why;
    if (!take_text_form(args, form, why)) return usage_error(kForm, why);
    bool as_json = false;
    std::vector<std::string> files;
    // An empty argument is taken as a file name, not an option; --json may appear any number of
    // times.
    for (const auto& a : args) {
        if (a == "--json")
            as_json = true;
        else if (!a.empty() && a[0] == '-')
            return usage_error(kForm, "unknown option " + a);
        else
            files.push_back(a);
    }
    // No file or more than one file gives only the usage line, with no reason.
    if (files.size() != 1) return usage_error(kForm);
    const std::string& file = files[0];
    if (!readable_file(file, why)) return failure("dbf", file, why);
    std::string err;
    auto t = DbfTable::open(file, {true, true}, err);
    if (!t) return failure("dbf", file, err);
    const Structure& s = t->structure();
    // With "0x%02X", version 3 prints "0x03", five bytes with the terminator, well within the
    // buffer.
    char ver[8];
    std::snprintf(ver, sizeof ver, "0x%02X", t->version());
    if (as_json) {
        // The whole header object is built as one string so that it is printed as a single JSON
        // line. An empty last-update date becomes "", and code_page names the text form chosen
        // with --cp.
        std::string line = "{\"table\":" + json_host_text(file) + ",\"version\":\"" + ver +
                           "\",\"records\":" + std::to_string(t->record_count()) + ",\"last_update\":\"" +
                           (t->last_update().empty() ? "" : t->last_update().dtos()) + "\",\"code_page\":\"" +
                           form_name(form) + "\",\"fields\":[";
        // A comma goes before every field object but the first.
        for (std::size_t i = 0; i < s.size(); ++i)
            line += std::string(i ? "," : "") + "{\"name\":" + json_text(s[i].name, form) + ",\"type\":" +
                    json_text(std::string(1, s[i].type), form) + ",\"width\":" + std::to_string(s[i].width) +
                    ",\"decimals\":" + std::to_string(s[i].decimals) + "}";
        std::printf("%s]}\n", line.c_str());
    } else {
        // Plain header: an empty last-update date is printed as "-".
        std::printf("table %s\nversion %s records %u header %u record_length %u last_update %s\n", file.c_str(), ver,
                    t->record_count(), t->header_length(), t->record_length(),
                    t->last_update().empty() ? "-" : t->last_update().dtos().c_str());
        // Field lines are numbered from 1, in structure order.
        for (std::size_t i = 0; i < s.size(); ++i)
            std::printf("field %zu %s %c %d %d\n", i + 1, bracket_text(s[i].name, form).c_str(), s[i].type,
                        s[i].width, s[i].decimals);
    }
    // The table's warning is read before the listing but reported only after it, so the listing on
    // standard output is printed in full first.
    const bool damaged = !t->warning().empty();
    std::vector<std::string> memo_errors;
    // Record numbers run from 1 to the header's count. A failing go() ends the command at once,
    // after the lines already printed.
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) return failure("dbf", file, t->error());
        // The JSON record object is left open here; the "}}" printed with the line closes both the
        // fields object and the record.
        std::string line = as_json ? "{\"recno\":" + std::to_string(r) + ",\"deleted\":" + (t->deleted() ? "true" : "false") + ",\"fields\":{"
                                   : "record " + std::to_string(r) + (t->deleted() ? " deleted" : "");
        for (std::size_t i = 0; i < s.size(); ++i) {
            const FieldDef& f = s[i];
            const int fi = static_cast<int>(i);
            std::string v;
            switch (f.type) {
            case 'N':
            case 'F': v = number_field(*t, fi, f, as_json, form); break;
            case 'D': {
                Date d = t->get(fi).date();
                v = as_json ? "\"" + (d.empty() ? std::string() : d.dtos()) + "\"" : (d.empty() ? "-" : d.dtos());
                break;
            }
            case 'L': v = as_json ? (t->get(fi).logical() ? "true" : "false") : (t->get(fi).logical() ? "T" : "F"); break;
            case 'M': {
                // When memo_text returns no text, the error is kept together with the record
                // number and field name, and the memo is shown as empty text, so one bad memo does
                // not stop the listing.
                auto text = t->memo_text(t->memo_block(fi));
                if (!text) {
                    memo_errors.push_back(t->error() + " (record " + std::to_string(r) + ", field " + f.name + ")");
                    text = std::string();
                }
                v = as_json ? json_text(*text, form) : "[" + bracket_text(*text, form) + "]";
                break;
            }
            // Every other field type is shown as text: a JSON string, or between brackets in the
            // plain form.
            default: v = as_json ? json_text(t->get(fi).text(), form) : "[" + bracket_text(t->get(fi).text(), form) + "]";
            }
            // JSON puts a comma between members; the plain form puts a space before each
            // NAME=VALUE pair.
            line += as_json ? std::string(i ? "," : "") + json_text(f.name, form) + ":" + v
                            : " " + bracket_text(f.name, form) + "=" + v;
        }
        std::printf("%s%s\n", line.c_str(), as_json ? "}}" : "");
    }
    // Reported even though every record was listed; the exit code below still becomes kExitFailed.
    if (damaged) failure("dbf", file, "damaged table: " + t->warning());
    // At most kMemoErrorsShown lines are printed. For example, 25 damaged memos give 20 named
    // lines and then "damaged memo: 5 more".
    for (std::size_t i = 0; i < memo_errors.size() && i < kMemoErrorsShown; ++i)
        failure("dbf", file, "damaged memo: " + memo_errors[i]);
    if (memo_errors.size() > kMemoErrorsShown)
        failure("dbf", file, "damaged memo: " + std::to_string(memo_errors.size() - kMemoErrorsShown) + " more");
    return damaged || !memo_errors.empty() ? kExitFailed : kExitOk;
}

}  // namespace

// Registers the command with its short usage, its runner and the longer help text.
QAROTOOL_COMMAND("dbf",
                 "dbf FILE [--json] [--cp CP]  a table's structure and records (deleted ones marked);\n"
                 "  --json: JSON Lines, a header object, then one object per record",
                 run_dbf,
                 "Reads dBASE III tables (version byte 0x03, or 0x83 with a .DBT memo file); other versions are "
                 "refused.\n"
                 "Plain form: the lines \"table FILE\", \"version ... records ... header ... record_length ... "
                 "last_update ...\", one \"field N NAME TYPE WIDTH DECIMALS\" line per field, then one \"record N "
                 "[deleted] NAME=VALUE ...\" line per record. Texts and memos are shown between brackets, dates "
                 "as YYYYMMDD (- when empty), logicals as T or F, numbers with the field's decimals (fewer when "
                 "the stored value needs the room).\n"
                 "--json: JSON Lines (one object per line). First a header object {\"table\", \"version\", "
                 "\"records\", \"last_update\", \"code_page\", \"fields\": [{\"name\", \"type\", \"width\", "
                 "\"decimals\"}...]}, then one object per record {\"recno\", \"deleted\", \"fields\": {NAME: "
                 "VALUE...}}: texts and memos as strings, numbers as numbers (an overflow stored as asterisks as a "
                 "string), dates as \"YYYYMMDD\" (\"\" when empty), logicals as true or false.\n"
                 "A table whose header's record count disagrees with the file (records missing, records or a cut "
                 "record beyond the count) and memos that cannot be read are named on standard error after the "
                 "listing, and the exit code is 1.");

}  // namespace qaro::tool
