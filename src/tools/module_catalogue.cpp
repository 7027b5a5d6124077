/*
 * Looks modules up by letter in the catalogue and filters out letters that name no selectable
 * module.
 */
#include "tools/module_catalogue.h"

namespace qaro {

// Searches the selectable modules first, then Master, then the other archives, and returns the
// first match.
const ModuleInfo* module_by_letter(char letter) {
    for (const auto& m : kSelectableModules)
        if (m.letter == letter) return &m;
    if (letter == kMasterModule.letter) return &kMasterModule;
    for (const auto& m : kOtherArchives)
        if (m.letter == letter) return &m;
    return nullptr;
}

// Only kModuleLetters counts as known, so 'M' and the archive letters count as unknown: "PXMX"
// gives "XM".
std::string unknown_module_letters(std::string_view letters) {
    std::string unknown;
    for (char c : letters)
        if (c != ' ' && kModuleLetters.find(c) == std::string_view::npos && unknown.find(c) == std::string::npos)
            unknown += c;
    return unknown;
}

}  // namespace qaro
