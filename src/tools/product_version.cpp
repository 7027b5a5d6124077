/*
 * Builds the several-line --version text from the suite version and the format constants of the
 * package file and the variable files.
 */
#include "tools/product_version.h"

#include "variable_files/xpf_format.h"
#include "tools/package_format.h"

namespace qaro {

std::string version_text(std::string_view program) {
    // The suite version appears twice, and each later line starts after the "\n" that ends the
    // line before it.
    return std::string(program) + " " + std::string(kSuiteVersion) + " (qaroVORANTA " + std::string(kSuiteVersion) +
           ")\npackage file QAROVOR.DAT: format " + std::to_string(package::kFormatVersion) + " (magic " +
           std::string(package::kMagic) + ", member entries " + std::string(package::kEntryTag) +
           ")\nvariable files .xpf: format " + std::to_string(kXpfVersion) +
           "\ntables: dBASE III (version byte 0x03, 0x83 with a .DBT memo file)\n";
}

}  // namespace qaro
