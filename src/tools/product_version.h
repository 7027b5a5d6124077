// The versions the programs report with --version: the suite version they belong to and the
// versions of the file formats they read and write.
#pragma once

#include <string>
#include <string_view>

namespace qaro {

// The suite version this installer and tool belong to; the installer's title names it when the
// package being installed carries no version of its own.
inline constexpr std::string_view kSuiteVersion = "27.10";

// The --version text of `program` ("qarovor", "qarotool"), several lines ending in a newline.
std::string version_text(std::string_view program);

}  // namespace qaro
