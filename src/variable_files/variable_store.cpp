/*
 * Connects the variable set to .xpf files. Saving picks variables by mask and exception, encodes
 * them and replaces the file through one atomic write. Restoring reads the whole file and decodes
 * all of it before assigning anything, so a read or decode failure leaves the set unchanged.
 */
#include "variable_files/variable_store.h"

#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "values/wildcard.h"
#include "variable_files/xpf_format.h"

namespace qaro {

bool save_variables(std::string_view path, std::string_view mask, std::string_view except, const VariableSet& set) {
    std::vector<Variable> vars;
    for (auto* v : set.matching(mask))
        if (except.empty() || !wildcard_match(except, v->name)) vars.push_back(*v);
    return fs().write_atomic(path, encode_xpf(vars));
}

bool restore_variables(std::string_view path, std::string* error, VariableSet& set) {
    std::string bytes;
    if (!fs().read_all(path, bytes)) {
        if (error) *error = std::string(path) + ": cannot be read: " + dos_error_text(fs().last_error());
        return false;
    }
    std::string why;
    auto vars = decode_xpf(bytes, &why);
    if (!vars) {
        if (error) *error = std::string(path) + ": " + why;
        return false;
    }
    // set keeps the scope of a variable that already exists; the file's scope only applies to new
    // names.
    for (auto& v : *vars) set.set(v.name, std::move(v.value), v.scope);
    return true;
}

bool is_current_variable_file(std::string_view path) {
    auto f = fs().open(path, OpenMode::Read);
    if (!f) return false;
    char head[40];
    // A file shorter than one 40-byte block is not a current variable file. Only the first block
    // is checked, so a file that passes may still fail to decode.
    if (f->read(head, sizeof head) != static_cast<long long>(sizeof head)) return false;
    return looks_like_xpf(std::string_view(head, sizeof head));
}

}  // namespace qaro
