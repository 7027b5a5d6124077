// Narrow (UTF-8) and wide text for the Win32 calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qaro {

// nullopt when `utf8` is not valid UTF-8.
std::optional<std::wstring> widen(std::string_view utf8);
std::string narrow(std::wstring_view wide);

}  // namespace qaro
