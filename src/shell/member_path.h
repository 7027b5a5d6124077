// Archive member paths are outside input: only a plain relative path within DOS limits may be
// written below the destination directory.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qaro::shell {

// DOS limits of a member path: its length (components joined by backslashes) and the number of
// directories above the file.
constexpr std::size_t kMaxMemberPathLength = 260;
constexpr std::size_t kMaxMemberDirectories = 32;

// True for a name DOS takes for a device whatever the directory: CON, NUL, AUX, PRN, COM1..COM9,
// LPT1..LPT9, in any letter case, with or without an extension ("nul.txt", "Com1.dat").
bool is_dos_device_name(std::string_view component);

// The components of a member path ("A/B\C.TXT" -> A, B, C.TXT; "." and empty components are
// dropped), or nothing when the path could leave the destination, name a place outside it or
// break DOS limits: an absolute path (leading slash or backslash, which includes UNC names), a
// drive letter or any ':' at all, a ".." component (or any other component made only of dots
// and blanks), control characters or the characters * ? " < > | that no DOS name holds, a
// device name, more than kMaxMemberDirectories directories, a path longer than
// kMaxMemberPathLength, or no component at all.
std::optional<std::vector<std::string>> safe_member_parts(std::string_view path);

}  // namespace qaro::shell
