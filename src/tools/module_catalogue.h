// The suite's modules: the letter each is chosen by, the name its archive, definition file and
// configuration file carry, and the captions under which the installer shows it. Every place
// that needs a module's letter or name takes it from here.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qaro {

struct ModuleInfo {
    char letter;                   // in the module letters of an installation ("PBKOTZU"); Master 'M'
    std::string_view name;         // DAJMODUL: archive NAME.0, definition NAME.DBC, configuration NAME.MEM
    std::string_view menu_text;    // item of the module menu (digraph text); empty: not in the menu
    std::string_view summary_text; // line of the installation summary (digraph text)
    std::string_view header_name;  // module name written into its configuration header
};

// The modules an installation offers, in item order; their letters make kModuleLetters.
inline constexpr std::array<ModuleInfo, 7> kSelectableModules = {{
    {'P', "PLACE", "Pl`ace", "Pl`ace", "PL`ACE"},
    {'B', "BANK", "Bank", "Bank", "BANK"},
    {'K', "KADRY", "Kadry", "Kadry", "KADRY"},
    {'O', "PODATEK", "Podatek", "Deklaracje", "PODATEK"},
    {'T', "POMOST", "Pomost", "Pomost", "POMOST"},
    {'Z', "ZUS", "Zasil`ki", "Zasil`ki", "ZASIL`KI"},
    {'U', "UMZLEC", "Umowy zlecenia", "Umowy zlecenia", "UMZLEC"},
}};
// Master is always installed and has no letter in a selection.
inline constexpr ModuleInfo kMasterModule = {'M', "MASTER", "", "Master", "MASTER"};
// Letters DAJMODUL knows besides the modules: archives copy mode may be asked for.
inline constexpr std::array<ModuleInfo, 3> kOtherArchives = {{
    {'A', "ARKUSZ", "", "", ""},
    {'R', "KARTA", "", "", ""},
    {'I', "INST", "", "", ""},
}};

inline constexpr std::string_view kModuleLetters = "PBKOTZU";
static_assert([] {
    for (std::size_t i = 0; i < kSelectableModules.size(); ++i)
        if (kSelectableModules[i].letter != kModuleLetters[i]) return false;
    return kSelectableModules.size() == kModuleLetters.size();
}(), "kModuleLetters spells the selectable modules in item order");

// The module of a letter (the seven, Master and the other archives; exact, upper case), or
// nullptr.
const ModuleInfo* module_by_letter(char letter);

// The characters of `letters` that are not module letters, each once, in the order given;
// blanks are not counted.
std::string unknown_module_letters(std::string_view letters);

}  // namespace qaro
