/*
 * Installs a shipped table over an installed one so that the table on disk never lacks its texts.
 * install_table_copy checks both paths and opens both tables to learn which ones have memo files,
 * then copies the shipped table to a scratch name. The scratch memo is a plain copy of the shipped
 * one, or, when both tables have memos, the installed memo with the shipped blocks appended by
 * append_memo and the copy's block numbers moved by shift_memo_blocks. Renames then put the memo
 * and the table in place, and Leftovers deletes the scratch files on every early exit.
 */
#include "modyfik/table_replace.h"

#include <cstdio>
#include <cstring>

#include "modyfik/migration_tables.h"
#include "platform/file_system.h"
#include "platform/table/dbf_table.h"
#include "platform/table/memo_file.h"

namespace qaro {

namespace {

std::string dos_error(const std::string& what) {
    return what + " (DOS error " + std::to_string(fs().last_error()) + ")";
}

// Removes the temporary files of a copy that did not get into place.
struct Leftovers {
    // Scratch paths to delete on scope exit; after successful renames they no longer exist under
    // these names, so only a failed install's files are removed.
    std::vector<std::string> files;
    ~Leftovers() {
        for (auto& f : files)
            if (fs().exists(f)) fs().remove_file(f);
    }
};

// Appends the blocks of `shipped` after the end of `grown` (a copy of the installed memo file) and
// returns by how many blocks the shipped block numbers move; the header's next free block follows.
std::optional<std::uint32_t> append_memo(const std::string& shipped, const std::string& grown, std::string& why) {
    auto out = fs().open(grown, OpenMode::ReadWrite);
    auto in = fs().open(shipped, OpenMode::Read);
    if (!out || !in) {
        why = dos_error((out ? shipped : grown) + ": cannot be opened");
        return std::nullopt;
    }
    auto out_size = out->size();
    auto in_size = in->size();
    if (!out_size || !in_size) {
        why = grown + ": cannot be read";
        return std::nullopt;
    }
    // base is the first whole block after the grown file's end: with block size B, a grown file of
    // 3B+10 bytes gives base 4, so the shipped data goes in from byte 4B on.
    const std::uint64_t base = (*out_size + MemoFile::kBlock - 1) / MemoFile::kBlock;
    if (base < 1 || base > 0x7FFFFFFFu) {
        why = grown + ": the memo file is too large";
        return std::nullopt;
    }
    std::vector<char> buf(1 << 16);
    std::uint64_t at = base * MemoFile::kBlock;
    // The copy starts at the shipped file's block 1 and skips its header block 0, so shipped block
    // k lands in block base+k-1.
    for (std::uint64_t pos = MemoFile::kBlock; pos < *in_size;) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buf.size(), *in_size - pos));
        if (!in->read_at(pos, buf.data(), n) || !out->write_at(at, buf.data(), n)) {
            why = dos_error(grown + ": cannot be written");
            return std::nullopt;
        }
        pos += n;
        at += n;
    }
    const std::uint64_t end_blocks = (at + MemoFile::kBlock - 1) / MemoFile::kBlock;
    if (end_blocks > 0xFFFFFFFFu) {
        why = grown + ": the memo file is too large";
        return std::nullopt;
    }
    unsigned char h[4];
    // The next free block goes into the header's first four bytes, lowest byte first.
    for (int i = 0; i < 4; ++i) h[i] = static_cast<unsigned char>(end_blocks >> (8 * i));
    if (!out->write_at(0, h, 4) || !out->flush() || !out->close()) {
        why = dos_error(grown + ": cannot be written");
        return std::nullopt;
    }
    // Shipped block k is now block k+base-1, so the shift is base-1, which is 3 in the example
    // above.
    return static_cast<std::uint32_t>(base - 1);
}

// Moves every memo block number of the table `file` (every record, deleted ones too) by `shift`.
bool shift_memo_blocks(const std::string& file, std::uint32_t shift, std::string& why) {
    std::string err;
    // Opened without its memo file's help: only the block numbers in the records change.
    auto t = DbfTable::open(file, {}, err);
    if (!t) {
        why = err;
        return false;
    }
    const Structure& s = t->structure();
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) {
            why = t->error();
            return false;
        }
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i].type != 'M') continue;
            std::uint32_t b = t->memo_block(static_cast<int>(i));
            // Fields holding block 0 are left unshifted.
            if (b == 0) continue;
            char text[16];
            // The new number is written as ten characters, right-aligned with leading blanks.
            std::snprintf(text, sizeof text, "%10u", b + shift);
            if (!t->put_raw(static_cast<int>(i), text)) {
                why = t->error();
                return false;
            }
        }
    }
    if (!t->commit() || !t->close()) {
        why = t->error();
        return false;
    }
    return true;
}

}  // namespace

ReplaceOutcome install_table_copy(MigrationState& st, const std::string& source, const std::string& target,
                                  const std::string& step) {
    if (!inside_system(st, target) || !inside_system(st, source)) return ReplaceOutcome::Failed;
    if (!present(source)) return ReplaceOutcome::SourceMissing;
    std::string err;
    bool source_memo = false;
    {
        // Opening the shipped table checks that it can be read before the installed one is
        // touched; it is closed again at the end of this block.
        auto t = DbfTable::open(source, {true, true}, err);
        if (!t) {
            report_table_problem(st, source, err);
            return ReplaceOutcome::Failed;
        }
        source_memo = t->has_memo();
    }
    // The installed table's memo file matters only when the installed table points into it.
    bool target_memo = false;
    const std::string target_dbt = with_extension(target, ".DBT");
    if (present(target)) {
        // A target that fails to open for any reason other than being in use is overwritten as if
        // it had no memo file; one in use is refused.
        auto t = DbfTable::open(target, {true, true}, err);
        if (t) {
            target_memo = t->has_memo();
        } else if (err.find("in use") != std::string::npos) {
            report_table_problem(st, target, err);
            return ReplaceOutcome::Failed;
        }
    }

    // A directory the catalog names but the system lacks is made for the new table.
    if (!make_dirs(dir_of(target))) {
        report_write_problem(st, target, dos_error(dir_of(target) + ": cannot be created"));
        return ReplaceOutcome::Failed;
    }
    // Declared only after the early returns that create nothing, so every later failure deletes
    // the scratch table and memo.
    Leftovers left;
    const std::string tmp = fs().temp_name_beside(target);
    const std::string tmp_memo = with_extension(tmp, ".DBT");
    left.files = {tmp, tmp_memo};
    if (!fs().copy_file(source, tmp, true)) {
        report_write_problem(st, target, dos_error(source + ": cannot be copied"));
        return ReplaceOutcome::Failed;
    }
    if (source_memo) {
        const std::string source_dbt = with_extension(source, ".DBT");
        // The shipped texts are appended after the installed blocks, so every installed block
        // number stays valid until the table itself is renamed.
        if (target_memo) {
            std::string why;
            if (!fs().copy_file(target_dbt, tmp_memo, true)) {
                report_write_problem(st, target, dos_error(target_dbt + ": cannot be copied"));
                return ReplaceOutcome::Failed;
            }
            auto shift = append_memo(source_dbt, tmp_memo, why);
            if (!shift || !shift_memo_blocks(tmp, *shift, why)) {
                report_write_problem(st, target, why);
                return ReplaceOutcome::Failed;
            }
        } else if (!fs().copy_file(source_dbt, tmp_memo, true)) {
            report_write_problem(st, target, dos_error(source_dbt + ": cannot be copied"));
            return ReplaceOutcome::Failed;
        }
        // When the memo was grown, renaming it first lets the installed table still find its texts
        // if the table rename then fails.
        if (!fs().replace(tmp_memo, target_dbt)) {
            report_write_problem(st, target, dos_error(target_dbt + ": cannot be replaced"));
            return ReplaceOutcome::Failed;
        }
    }
    if (!fs().replace(tmp, target)) {
        report_write_problem(st, target, dos_error(target + ": cannot be replaced"));
        return ReplaceOutcome::Failed;
    }
    st.record(target, TableAction::Copied, step);
    return ReplaceOutcome::Replaced;
}

bool install_file_copy(MigrationState& st, const std::string& source, const std::string& target) {
    if (!inside_system(st, target) || !inside_system(st, source)) return false;
    // The file is copied straight over the target, and a failure names both paths in its message.
    if (fs().copy_file(source, target, true)) return true;
    report_write_problem(st, target, dos_error(source + ": cannot be copied to " + target));
    return false;
}

}  // namespace qaro
