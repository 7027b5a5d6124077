// The text files of a pre-update copy of a system (tools/snapshot.h): the state marker, which
// says how far the update got, the manifest, which lists what the system held when the copy was
// taken, and the journal, which lists what the update wrote since. The marker and the manifest
// are written whole through a temporary file and a rename, so a reader finds either the previous
// or the new content; the journal grows a line at a time.
//
// Layout, inside <system>\_VOR_KOP\ :
//
//   STAN.TXT    the state marker, one "key value" per line:
//                 state    taking | started | finished | restoring | restored
//                 copy     yes | no          (no: the update went on without a copy)
//                 by       who took it ("qarovor", "qarotool migrate")
//                 taken    YYYYMMDD hh:mm:ss
//                 after    the installed version the last finished update left ("-": none yet)
//                 package  the package that update installed ("-": none, e.g. qarotool migrate)
//   SPIS.TXT    the manifest:
//                 first line  "qarovor snapshot manifest 2"
//                 version <the installed version the copy was taken from>
//                 D <attributes> <path>
//                 F <length> <attributes> <YYYYMMDD> <hh:mm:ss> <crc32, 8 hex digits> <path>
//                 "end <files> <directories>"
//                 last line   "sum <crc32 of every byte before this line, 8 hex digits>"
//               attributes are DOS letters in the order R H S A ("-" for none); paths are relative
//               to the system directory with backslashes, bytes below 0x21, 0x25 (%) and above
//               0x7E written as %XX; directories come before what they hold. A path must stay
//               inside the system directory: no "/", "..", ".", drive, device name or empty part.
//   DZIENNIK.TXT  the journal of the update's writes since the copy was taken:
//                 first line  "qarovor update journal 1"
//                 W <path>                      the update is about to change the file
//                 C <path> <length> <stamp>     it changed it; length and change stamp after
//                 C <path> -                    it changed it; the file is gone
//               paths as in the manifest; the stamp is DirEntry::changed. A last line cut short
//               (a run killed while writing it) is no record.
//   KOPIA\      the copy itself, the system's tree under the same relative paths.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/file_system.h"

namespace qaro::snapshot {

// How far an update got. Taking: the copy is being made and is not usable (nothing of the system
// was changed yet). Started: the copy is complete and the update may have changed the system.
// Finished: the update's last write is done. Restoring: the copy is being put back (the system
// is mixed). Restored: the system was put back to the copy.
enum class State { Taking, Started, Finished, Restoring, Restored };

struct Marker {
    State state = State::Taking;
    bool has_copy = true;
    std::string by;
    Date date;
    int seconds = 0;       // time of day the copy was begun
    std::string after;     // the installed version the last finished update left; "" none
    std::string package;   // the package it installed; "" none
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
    std::string version;   // the installed version the copy was taken from
    std::vector<ManifestEntry> entries;
    std::uint64_t files() const;
    std::uint64_t bytes() const;
};

std::string format_manifest(const Manifest& m);
// nullopt when the text is damaged, cut short, changed after it was written (its sum differs) or
// names a path outside the system directory (the reason and line in `error`).
std::optional<Manifest> parse_manifest(std::string_view text, std::string* error);

// True when a relative path may be put back under the system directory: backslash-separated
// parts, none empty, "." or "..", none holding "/" or ":" or naming a device, not a drive.
bool path_inside_system(std::string_view path);

// What the journal says of one path: the last record wins.
struct JournalRecord {
    bool committed = false;   // false: the update was changing it when it stopped
    bool present = false;     // committed: the file is there after the change
    std::uint64_t length = 0;
    std::int64_t stamp = 0;
};
struct Journal {
    std::map<std::string, JournalRecord> records;   // by upper-case relative path
};

std::string journal_head();   // the first line, with its line end
std::string journal_intent(std::string_view path);
std::string journal_commit(std::string_view path, const std::optional<DirEntry>& after);
// nullopt when the text is not a journal or a line other than the last is damaged.
std::optional<Journal> parse_journal(std::string_view text, std::string* error);

// The attribute letters of the manifest ("RA", "-").
std::string attribute_letters(unsigned bits);

}  // namespace qaro::snapshot
