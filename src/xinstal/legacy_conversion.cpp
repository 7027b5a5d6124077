/*
 * Converts one legacy variable file into a current one by way of the run's shared variable set.
 * KONWMAIN checks the given name, adds ".MEM" when the file name has no dot, picks the default
 * ".XPF" target, empties the set and calls MEMTOXPF. MEMTOXPF reads the whole file, parses its
 * legacy records, loads them into the set and saves them. A scope guard clears the set again on
 * every return from MEMTOXPF. The outcome comes back as a ConversionResult, with message windows
 * for host errors when messages are on.
 */
#include "xinstal/legacy_conversion.h"

#include <string>

#include "dos/file_system.h"
#include "values/variable_set.h"
#include "variable_files/variable_store.h"
#include "variable_files/xpf_format.h"
#include "xinstal/conversion_messages.h"
#include "xinstal/legacy_reader.h"

namespace qaro {

// Example: "C:\DIR.X\CONF" has no dot in its file name, so it becomes "C:\DIR.X\CONF.MEM", while
// "CONF.DAT" stays as given.
std::string legacy_file_name(std::string_view given) {
    std::string path(given);
    // Only the file name is looked at, so that a dot in a directory name does not count.
    if (base_name(path).find('.') == std::string::npos) path += ".MEM";
    return path;
}

std::string default_xpf_name(std::string_view mem_path) {
    // Everything from the last dot on is replaced: "C:\DIR\KONF.MEM" gives "C:\DIR\KONF.XPF".
    std::size_t dot = mem_path.rfind('.');
    return std::string(mem_path.substr(0, dot == std::string_view::npos ? mem_path.size() : dot)) + ".XPF";
}

ConversionResult MEMTOXPF(std::string_view file, std::string_view xpf_file) {
    // Its destructor runs on every return, early ones included, so no variables read from the file
    // stay in the run's set.
    struct EmptyAfter {
        ~EmptyAfter() { variables().clear(); }
    } empty_after;

    std::string bytes;
    if (!fs().read_all(file, bytes)) return ConversionResult::Unreadable;
    // This check comes before legacy parsing, so a file that is already current, such as one
    // converted onto itself by an earlier run, is left untouched.
    if (looks_like_xpf(bytes)) return ConversionResult::AlreadyCurrent;

    auto pairs = read_legacy_variables(bytes);
    if (pairs.empty()) return ConversionResult::NoVariables;

    VariableSet& set = variables();
    // Pairs are assigned in file order, so for a repeated name the later record is assigned last.
    for (auto& p : pairs) set.set(p.name, std::move(p.value));
    return save_variables(xpf_file, "*", "oDeskTop") ? ConversionResult::Converted : ConversionResult::SaveFailed;
}

ConversionResult KONWMAIN(const Value& mem_file, const Value& xpf_file, const Value& messages) {
    // Only a logical false silences the messages; NIL or a value of any other type keeps them on.
    const bool show = messages.is_logical() ? messages.logical() : true;

    std::string path = mem_file.is_text() ? mem_file.text() : std::string();
    if (alltrim(path).empty()) {
        if (show) message_window("Pusta nazwa pliku *.MEM!");
        // The keyboard is cleared and a key awaited even when messages are off.
        clear_keys_and_wait();
        return ConversionResult::EmptyName;
    }
    path = legacy_file_name(path);

    if (!fs().is_file(path)) {
        if (show) message_window("File " + path + " nie istnieje!");
        return ConversionResult::MissingFile;
    }

    // The set is emptied first, so only the file's own variables reach the save.
    variables().clear();

    std::string target = xpf_file.is_text() ? xpf_file.text() : std::string();
    if (alltrim(target).empty()) target = default_xpf_name(path);

    ConversionResult result = MEMTOXPF(path, target);
    // A host error never passes for a success: say which file it was.
    if (show && result == ConversionResult::Unreadable) message_window("Bl`a`d odczytu zbioru: " + path);
    if (show && result == ConversionResult::SaveFailed) message_window("Bl`a`d zapisu zbioru: " + target);
    return result;
}

}  // namespace qaro
