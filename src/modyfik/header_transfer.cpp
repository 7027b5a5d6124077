/*
 * Completes pomost's enciphered pikheader with the tail of master's. A missing file ends the step
 * with a warning, and an unreadable file or a non-text header ends it without writing; every path
 * returns true.
 */
#include "modyfik/header_transfer.h"

#include <string>

#include "modyfik/migration_tables.h"
#include "modyfik/migration_variables.h"
#include "library/cipher.h"
#include "library/lib_files.h"
#include "values/variable_set.h"

namespace qaro {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

void missing(MigrationState& st, const std::string& file, const std::string& text) {
    st.report(Severity::Warning, file, {text});
}

}  // namespace

bool ZMIEN_PIKHEADER(MigrationState& st) {
    const std::string master = FMEMORXPF("master.mem");
    const std::string pomost = FMEMORXPF("pomost.mem");
    const bool has_master = present(master);
    const bool has_pomost = present(pomost);
    const std::string master_name = quoted(FMEMORXPF("MASTER.MEM"));
    const std::string pomost_name = quoted(FMEMORXPF("POMOST.MEM"));
    // When both files are missing, one message names both and is reported under master's file
    // name.
    if (!has_master && !has_pomost) {
        missing(st, master, "Brak pliko`w: " + master_name + " i " + pomost_name);
        return true;
    }
    if (!has_master) {
        missing(st, master, "Brak pliku: " + master_name);
        return true;
    }
    if (!has_pomost) {
        missing(st, pomost, "Brak pliku: " + pomost_name);
        return true;
    }

    // Each file is read into a set of its own: master's pik variables never reach pomost.
    VariableSet master_vars;
    if (!read_variable_file(st, master, master_vars)) return true;
    const Value master_header = master_vars.get("pikheader");
    if (!master_header.is_text()) return true;
    const std::string plain = SZYFR(master_header.text());
    const std::size_t comma = plain.find(", ");
    // For a plain header "X, Y" the tail is ", Y"; a header with no ", " gives itself as the tail.
    const std::string tail = comma == std::string::npos ? plain : plain.substr(comma);

    VariableSet pomost_vars;
    if (!read_variable_file(st, pomost, pomost_vars)) return true;
    const Value pomost_header = pomost_vars.get("pikheader");
    // Without a header of its own there is nothing to complete.
    if (!pomost_header.is_text()) return true;
    const std::string user = SZYFR(pomost_header.text());
    // The tail is appended only when the header does not already hold it, so a second run adds
    // nothing. Pomost is written even when its header is unchanged, keeping only its pik
    // variables.
    if (user.find(tail) == std::string::npos) pomost_vars.set("pikheader", Value(ZASZYFR(user + tail)));
    write_variable_file(st, pomost, "pik*", pomost_vars);
    return true;
}

}  // namespace qaro
