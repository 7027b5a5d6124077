// The two text files of a pre-update copy of a system (tools/snapshot.h): the state marker, which
// says how far the update got, and the manifest, which lists what the system held when the copy
// was taken. Both are written whole through a temporary file and a rename, so a reader finds
// either the previous or the new content.
//
// Layout, inside <system>\_VOR_KOP\ :
//
//   STAN.TXT    the state marker, one "key value" per line:
//                 state  taking | started | finished | restored
//                 copy   yes | no          (no: the update went on without a copy)
//                 by     who took it ("qarovor", "qarotool migrate")
//                 taken  YYYYMMDD hh:mm:ss
//   SPIS.TXT    the manifest:
//                 first line  "qarovor snapshot manifest 1"
//                 D <attributes> <path>
//                 F <length> <attributes> <YYYYMMDD> <hh:mm:ss> <crc32, 8 hex digits> <path>
//                 last line   "end <files> <directories>"
//               attributes are DOS letters in the order R H S A ("-" for none); paths are relative
//               to the system directory with backslashes, bytes below 0x21, 0x25 (%) and above
//               0x7E written as %XX; directories come before what they hold.
//   KOPIA\      the copy itself, the system's tree under the same relative paths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qaro::snapshot {

// How far an update got. Taking: the copy is being made and is not usable (nothing of the system
// was changed yet). Started: the copy is complete and the update may have changed the system.
// Finished: the update's last write is done. Restored: the system was put back to the copy.
enum class State { Taking, Started, Finished, Restored };

struct Marker {
    State state = State::Taking;
    bool has_copy = true;
    std::string by;
    Date date;
    int seconds = 0;   // time of day the copy was begun
};

std::string format_marker(const Marker& m);
// nullopt when the text is not a marker (the reason in `error`).
std::optional<Marker> parse_marker(std::string_view text, std::string* error);
const char* state_word(State s);

struct ManifestEntry {
    std::string path;   // relative to the system directory, backslashes
    bool directory = false;
    std::uint64_t length = 0;
    unsigned attributes = 0;   // attr::k* bits (R, H, S, A)
    FileTime time;
    std::uint32_t crc = 0;
};

struct Manifest {
    std::vector<ManifestEntry> entries;
    std::uint64_t files() const;
    std::uint64_t bytes() const;
};

std::string format_manifest(const Manifest& m);
// nullopt when the text is damaged or cut short (the reason and line in `error`).
std::optional<Manifest> parse_manifest(std::string_view text, std::string* error);

// The attribute letters of the manifest ("RA", "-").
std::string attribute_letters(unsigned bits);

}  // namespace qaro::snapshot
