#include "modyfik/record_carry.h"

#include "table/field_codec.h"

namespace qaro {

namespace {

// Byte offset of each field in a record (the deletion flag is byte 0).
std::vector<std::size_t> offsets(const Structure& s) {
    std::vector<std::size_t> out;
    std::size_t at = 1;
    for (const auto& f : s) {
        out.push_back(at);
        at += static_cast<std::size_t>(f.width);
    }
    return out;
}

// True when `given` did not fit field `f` whole: a text longer than a character field (trailing
// blanks aside), or a number the field shows as asterisks (`bytes`: the field as stored).
bool value_cut(const FieldDef& f, const Value& given, const Value& stored, const char* bytes) {
    if (f.type == 'C') {
        if (given.is_number()) return !stored.text().empty() && stored.text()[0] == '*';
        return rtrim(stored.text()).size() > static_cast<std::size_t>(f.width);
    }
    if (f.type == 'N' || f.type == 'F') return bytes[0] == '*';
    return false;
}

}  // namespace

RecordCarry::RecordCarry(const Structure& from, const Structure& to, bool memo_shared)
    : from_(from), to_(to), memo_shared_(memo_shared) {
    plan();
}

void RecordCarry::pad(std::string_view field, char byte) {
    padded_names_.emplace_back(upper(alltrim(field)), byte);
    plan();
}

void RecordCarry::plan() {
    runs_.clear();
    padded_.clear();
    converted_.clear();
    const auto from_at = offsets(from_);
    const auto to_at = offsets(to_);
    for (std::size_t j = 0; j < to_.size(); ++j) {
        const FieldDef& b = to_[j];
        const int pos = field_position(from_, b.name);
        const std::size_t width = static_cast<std::size_t>(b.width);
        bool padded = false;
        for (const auto& [name, byte] : padded_names_) {
            if (upper(b.name) != name) continue;
            Padded p{to_at[j], width, 0, 0, byte};
            if (pos > 0) {
                p.from = from_at[static_cast<std::size_t>(pos - 1)];
                p.kept = std::min(width, static_cast<std::size_t>(from_[static_cast<std::size_t>(pos - 1)].width));
            }
            padded_.push_back(p);
            padded = true;
        }
        if (padded || pos == 0) continue;
        const FieldDef& a = from_[static_cast<std::size_t>(pos - 1)];
        const bool same = a.type == b.type && a.width == b.width && a.decimals == b.decimals && (a.type != 'M' || memo_shared_);
        if (!same) {
            converted_.push_back({pos - 1, static_cast<int>(j)});
            continue;
        }
        const std::size_t from_off = from_at[static_cast<std::size_t>(pos - 1)];
        if (!runs_.empty() && runs_.back().from + runs_.back().length == from_off &&
            runs_.back().to + runs_.back().length == to_at[j])
            runs_.back().length += width;
        else
            runs_.push_back({from_off, to_at[j], width});
    }
}

bool RecordCarry::carry(DbfTable& from, DbfTable& to, std::vector<std::uint64_t>& cut) const {
    if (cut.size() < to_.size()) cut.resize(to_.size());
    const char* old = from.record_bytes();
    for (const Run& r : runs_)
        if (!to.put_bytes(r.to, old + r.from, r.length)) return false;
    for (const Padded& p : padded_) {
        std::string bytes(p.width, p.byte);
        bytes.replace(0, p.kept, old + p.from, p.kept);
        if (!to.put_bytes(p.to, bytes.data(), bytes.size())) return false;
    }
    for (const Converted& c : converted_) {
        const FieldDef& def = to_[static_cast<std::size_t>(c.to)];
        const Value given = from.get(c.from);
        const Value v = convert_for_field(def, given);
        if (v.is_nil()) continue;
        // A value that does not suit the field (a date too early for it, say) leaves it blank, as
        // record copying by name does; only a memo text that cannot be written is a failure.
        if (to.put(c.to, v)) {
            if (value_cut(def, given, v, to.field_bytes(c.to))) ++cut[static_cast<std::size_t>(c.to)];
        } else if (def.type == 'M') {
            return false;
        }
    }
    return true;
}

}  // namespace qaro
