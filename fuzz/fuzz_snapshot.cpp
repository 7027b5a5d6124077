// Fuzz target: the texts of a pre-update copy (state marker, manifest, journal) come from a
// directory anyone may edit. Their parsers must reject or accept any bytes without crashing; a
// manifest they accept names only paths inside the system directory, and what they accept reads
// back the same after it is written again.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_fail.h"
#include "tools/snapshot_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qaro::snapshot;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto m = parse_manifest(text, nullptr)) {
        for (const auto& e : m->entries)
            if (!path_inside_system(e.path)) FUZZ_FAIL();
        auto again = parse_manifest(format_manifest(*m), nullptr);
        if (!again || again->version != m->version || again->entries.size() != m->entries.size()) FUZZ_FAIL();
        for (std::size_t i = 0; i < m->entries.size(); ++i)
            if (again->entries[i].path != m->entries[i].path || again->entries[i].crc != m->entries[i].crc) FUZZ_FAIL();
    }
    if (auto marker = parse_marker(text, nullptr)) {
        auto again = parse_marker(format_marker(*marker), nullptr);
        if (!again || again->state != marker->state || again->has_copy != marker->has_copy || again->by != marker->by ||
            again->after != marker->after || again->package != marker->package)
            FUZZ_FAIL();
    }
    parse_journal(text, nullptr);
    return 0;
}
