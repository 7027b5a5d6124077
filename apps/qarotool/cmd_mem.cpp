// qarotool mem / mem2xpf: look into legacy variable files (.MEM) and convert them one by one with
// the reader an update uses. A table, a package, or a file in which the reader finds no variable
// with a valid name is not a legacy variable file: it is reported and nothing is written; records
// with names that are not variable names are left out with a warning.
#include <cstdio>

#include "command.h"
#include "dos/file_system.h"
#include "variable_files/variable_store.h"
#include "variable_files/xpf_format.h"
#include "report.h"
#include "text_form.h"
#include "tools/package_format.h"
#include "variable_names.h"
#include "xinstal/legacy_conversion.h"
#include "xinstal/legacy_reader.h"

namespace qaro::tool {
namespace {

constexpr const char* kMemForm = "mem FILE [--cp CP]";
constexpr const char* kConvertForm = "mem2xpf FILE [OUT]";
// A legacy file that holds no variable is its end-of-file byte alone.
constexpr std::string_view kEmptyLegacyFile = "\x1A";

// A dBASE table's header: a dBASE III version byte, a header length within the file, and the
// descriptors' terminator 0x0D after one or more whole 32-byte field descriptors.
bool looks_like_table(std::string_view b) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
    if (b.size() < 65 || (byte(0) & 0x07) != 0x03) return false;
    const std::size_t header = byte(8) | static_cast<std::size_t>(byte(9)) << 8;
    if (header < 65 || header > b.size()) return false;
    for (std::size_t p = 64; p < header; p += 32)
        if (byte(p) == 0x0D) return true;
    return false;
}

struct LegacyContent {
    std::vector<LegacyVariable> valid;
    std::vector<std::string> invalid_names;
};

// Reads a legacy file for `cmd`. Returns an exit code when the command ends here (with its
// message), nullopt when `content` holds at least one variable with a valid name.
std::optional<int> read_legacy(const char* cmd, const std::string& file, LegacyContent& content) {
    std::string why;
    if (!readable_file(file, why)) return failure(cmd, file, why);
    std::string bytes;
    if (!fs().read_all(file, bytes)) return failure(cmd, file, "cannot be read: " + host_reason());
    if (looks_like_xpf(bytes))
        return failure(cmd, file, "a current variable file, not a legacy one (see qarotool xpf); nothing written");
    // A table's field descriptors read like legacy records (the reader takes a type byte with or
    // without its high bit): files of the suite's other kinds are named for what they are.
    if (package::kMagic == std::string_view(bytes).substr(0, package::kMagic.size()))
        return failure(cmd, file, "not a legacy variable file (a package file); nothing written");
    if (looks_like_table(bytes)) return failure(cmd, file, "not a legacy variable file (a table); nothing written");
    if (bytes == kEmptyLegacyFile) {
        warning(cmd, file, "an empty legacy variable file: it holds no variable; nothing written");
        return kExitOk;
    }
    for (auto& v : read_legacy_variables(bytes)) {
        if (valid_variable_name(v.name))
            content.valid.push_back(std::move(v));
        else
            content.invalid_names.push_back(v.name);
    }
    if (content.valid.empty())
        return failure(cmd, file, "not a legacy variable file (no variable with a valid name found); nothing written");
    if (!content.invalid_names.empty()) {
        std::string names;
        for (std::size_t i = 0; i < content.invalid_names.size() && i < 3; ++i)
            names += (i ? ", " : "") + quoted_text(content.invalid_names[i], TextForm{true});
        if (content.invalid_names.size() > 3) names += ", ...";
        warning(cmd, file,
                "damaged: " + std::to_string(content.invalid_names.size()) +
                    " record(s) whose names are not variable names left out (" + names + ")");
    }
    return std::nullopt;
}

// Lists what the reader takes from the file, in file order (a name read twice is listed twice;
// a conversion keeps the later value). Writes nothing.
int run_mem(const std::vector<std::string>& given) {
    std::vector<std::string> args = given;
    TextForm form;
    std::string why;
    if (!take_text_form(args, form, why)) return usage_error(kMemForm, why);
    if (args.size() != 1 || (!args[0].empty() && args[0][0] == '-')) return usage_error(kMemForm);
    LegacyContent content;
    if (auto code = read_legacy("mem", args[0], content)) return *code;
    for (auto& v : content.valid)
        std::printf("%s %c %s\n", v.name.c_str(), type_letter(v.value.type()), value_shown(v.value, form).c_str());
    return kExitOk;
}

// Converts one legacy file as an update's conversion does (a later variable of the same name
// wins, oDeskTop is left out), without its message windows.
int run_mem2xpf(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usage_error(kConvertForm);
    for (auto& a : args)
        if (a.empty() || a[0] == '-') return usage_error(kConvertForm);
    const std::string source = legacy_file_name(args[0]);
    const std::string target = args.size() == 2 ? args[1] : default_xpf_name(source);
    LegacyContent content;
    if (auto code = read_legacy("mem2xpf", source, content)) return *code;
    // A file that is in the way and is not a variable file (a table, a package) is not replaced;
    // converting a file into itself replaces it, as the update's conversion may.
    const bool same = equal_nocase(fs().full_path(source), fs().full_path(target));
    if (fs().is_dir(target)) return failure("mem2xpf", target, "is a directory; nothing written");
    if (fs().exists(target) && !same && !is_current_variable_file(target))
        return failure("mem2xpf", target, "exists and is not a variable file; left alone, nothing written");
    VariableSet set;
    for (auto& v : content.valid) set.set(v.name, std::move(v.value));
    if (!save_variables(target, "*", "oDeskTop", set))
        return failure("mem2xpf", target, "cannot be written: " + host_reason());
    std::size_t written = 0;
    for (auto* v : set.all()) written += equal_nocase(v->name, "oDeskTop") ? 0 : 1;
    std::printf("%s -> %s (%zu variables)\n", source.c_str(), target.c_str(), written);
    return kExitOk;
}

}  // namespace

QAROTOOL_COMMAND("mem", "mem FILE [--cp CP]  list the variables read from a legacy variable file (writes nothing)",
                 run_mem);
QAROTOOL_COMMAND("mem2xpf",
                 "mem2xpf FILE [OUT]  convert a legacy variable file (FILE without a dot gets .MEM;\n"
                 "  OUT defaults to its .XPF)",
                 run_mem2xpf);

}  // namespace qaro::tool
