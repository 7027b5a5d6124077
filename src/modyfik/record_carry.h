// How a record of one structure is carried into a record of another by field name, worked out
// once per table so that carrying a record costs a few byte copies: fields whose definitions are
// equal keep their bytes as they are (runs of them in one copy; a memo field its block number when
// the new memo file starts as the old one), a field that changed takes its value as record copying
// by name converts it (WRITE_REKORD), a field the old table lacks stays blank. A widened field may
// instead keep its old bytes followed by a padding byte (the archive's months as zero bytes).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "table/dbf_table.h"

namespace qaro {

class RecordCarry {
public:
    RecordCarry(const Structure& from, const Structure& to, bool memo_shared);

    // Field `field` of the new structure keeps the old field's bytes (as many as fit) and is
    // padded with `byte` up to its width; without an old field it is all `byte`.
    void pad(std::string_view field, char byte);

    // Carries the current record of `from` into the current record of `to`. False when a store
    // failed (`to`'s status says why). A value that does not suit its new field leaves it blank;
    // one that a narrower field cut (a text shortened, a number shown as asterisks) adds 1 to
    // `cut` at the new field's position (0-based; `cut` is sized to the new structure).
    bool carry(DbfTable& from, DbfTable& to, std::vector<std::uint64_t>& cut) const;

private:
    struct Run {   // bytes copied as they are
        std::size_t from = 0;
        std::size_t to = 0;
        std::size_t length = 0;
    };
    struct Padded {
        std::size_t to = 0;
        std::size_t width = 0;
        std::size_t from = 0;
        std::size_t kept = 0;   // old bytes kept (0 without an old field)
        char byte = ' ';
    };
    struct Converted {
        int from = 0;   // 0-based field positions
        int to = 0;
    };
    void plan();

    Structure from_;
    Structure to_;
    bool memo_shared_;
    std::vector<std::pair<std::string, char>> padded_names_;
    std::vector<Run> runs_;
    std::vector<Padded> padded_;
    std::vector<Converted> converted_;
};

}  // namespace qaro
