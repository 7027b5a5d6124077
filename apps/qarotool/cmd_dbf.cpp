// qarotool dbf: shows a table's structure and records in a plain, greppable form, or as JSON lines.
#include <cstdio>

#include "command.h"
#include "platform/table/dbf_table.h"
#include "report.h"
#include "text_form.h"

namespace qaro::tool {
namespace {

constexpr const char* kForm = "dbf FILE [--json] [--cp CP]";

// A numeric field as its text says; asterisks of an overflow are shown as stored.
std::string number_field(DbfTable& t, int i, const FieldDef& f, bool for_json, const TextForm& form) {
    std::string raw(t.record_bytes() + t.field_offset(i), static_cast<std::size_t>(f.width));
    if (raw.find('*') != std::string::npos) return for_json ? json_text(alltrim(raw), form) : alltrim(raw);
    return alltrim(str_number(t.get(i).number(), f.width, f.decimals));
}

int run_dbf(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    TextForm form;
    std::string why;
    if (!take_text_form(args, form, why)) return usage_error(kForm, why);
    bool as_json = false;
    std::vector<std::string> files;
    for (const auto& a : args) {
        if (a == "--json")
            as_json = true;
        else if (!a.empty() && a[0] == '-')
            return usage_error(kForm, "unknown option " + a);
        else
            files.push_back(a);
    }
    if (files.size() != 1) return usage_error(kForm);
    const std::string& file = files[0];
    if (!readable_file(file, why)) return failure("dbf", file, why);
    std::string err;
    auto t = DbfTable::open(file, {true, true}, err);
    if (!t) return failure("dbf", file, err);
    const Structure& s = t->structure();
    char ver[8];
    std::snprintf(ver, sizeof ver, "0x%02X", t->version());
    if (as_json) {
        std::string line = "{\"table\":" + json_host_text(file) + ",\"version\":\"" + ver +
                           "\",\"records\":" + std::to_string(t->record_count()) + ",\"last_update\":\"" +
                           (t->last_update().empty() ? "" : t->last_update().dtos()) + "\",\"code_page\":\"" +
                           form_name(form) + "\",\"fields\":[";
        for (std::size_t i = 0; i < s.size(); ++i)
            line += std::string(i ? "," : "") + "{\"name\":" + json_text(s[i].name, form) + ",\"type\":" +
                    json_text(std::string(1, s[i].type), form) + ",\"width\":" + std::to_string(s[i].width) +
                    ",\"decimals\":" + std::to_string(s[i].decimals) + "}";
        std::printf("%s]}\n", line.c_str());
    } else {
        std::printf("table %s\nversion %s records %u header %u record_length %u last_update %s\n", file.c_str(), ver,
                    t->record_count(), t->header_length(), t->record_length(),
                    t->last_update().empty() ? "-" : t->last_update().dtos().c_str());
        for (std::size_t i = 0; i < s.size(); ++i)
            std::printf("field %zu %s %c %d %d\n", i + 1, bracket_text(s[i].name, form).c_str(), s[i].type,
                        s[i].width, s[i].decimals);
    }
    const bool damaged = !t->warning().empty();
    std::string memo_error;
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) return failure("dbf", file, t->error());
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
                auto text = t->memo_text(t->memo_block(fi));
                if (!text) {
                    memo_error = t->error() + " (record " + std::to_string(r) + ", field " + f.name + ")";
                    text = std::string();
                }
                v = as_json ? json_text(*text, form) : "[" + bracket_text(*text, form) + "]";
                break;
            }
            default: v = as_json ? json_text(t->get(fi).text(), form) : "[" + bracket_text(t->get(fi).text(), form) + "]";
            }
            line += as_json ? std::string(i ? "," : "") + json_text(f.name, form) + ":" + v
                            : " " + bracket_text(f.name, form) + "=" + v;
        }
        std::printf("%s%s\n", line.c_str(), as_json ? "}}" : "");
    }
    if (damaged) failure("dbf", file, "damaged table: " + t->warning());
    if (!memo_error.empty()) failure("dbf", file, "damaged memo: " + memo_error);
    return damaged || !memo_error.empty() ? kExitFailed : kExitOk;
}

}  // namespace

QAROTOOL_COMMAND("dbf", "dbf FILE [--json] [--cp CP]  a table's structure and records (deleted ones marked)", run_dbf);

}  // namespace qaro::tool
