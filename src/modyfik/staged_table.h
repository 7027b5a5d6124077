// The one way the migration changes a table.
//
// The table's new form is staged beside it under a temporary name, begun
//   - from the installed table itself, to be changed in place (records added, changed, marked
//     deleted, a pack);
//   - from another table (the new version's), which takes the installed one's place, perhaps after
//     the user's values were carried into it;
//   - empty, with a new structure, filled record by record from the installed table by a mapping
//     worked out once (record_carry.h), a conversion per record, or one old record into several.
// When it is complete it is flushed to disk once and put in place by renames, its memo file first.
// A staged memo file only grows: it starts as the installed table's own (the other table's texts
// added after it), so at every moment the table on disk, old or new, finds all of its texts. A
// table replaced whole by another and not changed after is then given that table's memo alone,
// through a memo file that serves both layouts, so that memo files do not grow at every update. A
// stage that is not committed is removed on every path. Records marked deleted are never carried
// by a fill; copies of whole tables keep them.
//
// Failures are reported to the run by the stage itself, naming the table (a full or failing disk
// stops the migration); a missing table is silent. Callers only test the status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "modyfik/migration_state.h"
#include "dos/status.h"
#include "table/work_area.h"

namespace qaro {

class RecordCarry;

// Where the records of one old record go while a stage is filled. The staged table's area is
// selected while a conversion runs.
class RecordTarget {
public:
    // Appends a record carrying the old record's fields by name and makes it current.
    bool append_carried();
    // Appends a blank record and makes it current.
    bool append_blank();
    WorkArea& area() { return *to_; }
    WorkArea& old_area() { return *from_; }

private:
    friend class StagedTable;
    WorkArea* from_ = nullptr;
    WorkArea* to_ = nullptr;
    const RecordCarry* carry_ = nullptr;
    std::vector<std::uint64_t> cut_;   // per field of the new structure: records whose value it cut
    bool failed_ = false;
};

// How an empty stage is filled from the installed table, one visible record after the other.
struct Fill {
    // Fields of the new structure kept as the old bytes padded with a byte (name, byte).
    std::vector<std::pair<std::string, char>> padded;
    // Runs after each carried record with the old record current in `from` and the new one in
    // `to` (conversions, defaults of new fields).
    std::function<void(WorkArea& from, WorkArea& to)> after_carry;
    // Replaces the one-to-one carrying: called once per old record, it appends as many records as
    // it wants through the target (none drops the record).
    std::function<void(RecordTarget& to)> convert;
    bool progress = true;   // the inner progress bar over the old records
};

class StagedTable {
public:
    struct Begin {
        enum class From { Installed, Table, Rebuilt } from = From::Installed;
        std::string source;           // Table: the table copied
        Structure structure;          // Rebuilt: the new structure
        WorkArea* installed = nullptr;   // Rebuilt: the installed table, open
        // Installed: records the file holds after the header's count (a program stopped while
        // appending) are taken into the stage, a record cut short completed with blanks.
        bool adopt_hidden = false;
        // Not empty for a table the migration cannot go on without: any failure stops it, with
        // this (English) as the start of the reason ("the rebuilt catalog cannot be written").
        std::string essential;
        Begin&& essential_table(std::string why) && {
            essential = std::move(why);
            return std::move(*this);
        }
    };
    static Begin installed() { return {}; }
    static Begin installed_with_hidden_records() {
        Begin b;
        b.adopt_hidden = true;
        return b;
    }
    static Begin copy_of(std::string table) { return {Begin::From::Table, std::move(table), {}, nullptr, false, {}}; }
    // The installed table, open in `area`, into `structure`; the area is closed on commit.
    static Begin rebuilt_from(WorkArea& area, Structure structure) {
        return {Begin::From::Rebuilt, {}, std::move(structure), &area, false, {}};
    }

    // Stages `table` and opens the stage exclusively under `alias`, selected. ready() false when
    // the table (or the table copied) is missing (silently), is no plain path under the system
    // directory or the stage cannot be made (reported).
    StagedTable(MigrationState& st, std::string table, Begin begin, std::string alias, std::string step);
    ~StagedTable();
    StagedTable(const StagedTable&) = delete;
    StagedTable& operator=(const StagedTable&) = delete;

    bool ready() const { return open_; }
    const Status& status() const { return status_; }
    const std::string& table() const { return table_; }
    // Records the header left out that the stage took (installed_with_hidden_records): whole
    // ones, and whether a last one cut short was completed.
    std::uint32_t adopted_whole() const { return adopted_whole_; }
    bool adopted_cut() const { return adopted_cut_; }
    WorkArea& area();

    // Fills a rebuilt stage from the installed table.
    Status fill(const Fill& how);
    // The fields of the new structure that cut a value while filling (a text shortened, a number
    // shown as asterisks), with the count of records each.
    std::vector<std::pair<std::string, std::uint64_t>> fields_cut() const;

    // Puts the stage in place of the table and records the event (and the values a narrower field
    // cut, in st.cut_values, each field a warning naming the table, the field and the records); a
    // stage of the installed table that nothing changed is dropped
    // instead. Without commit the table stays as it was.
    Status commit();

    // Reports a failure of a step's own change of the stage (the area's status), which then is
    // dropped: the table stays as it was.
    void fail(const Status& why);

private:
    bool begin_installed();
    bool adopt_hidden_records();
    bool begin_copy(const std::string& source);
    bool begin_rebuilt(WorkArea& installed, const Structure& structure);
    bool open_stage();
    Status failed(Status why, bool writing = true);
    bool refuse(Status why, bool writing = true);   // failed(), for the steps of begin that give a bool
    void drop();
    void shrink_memo();

    MigrationState& st_;
    std::string table_;
    std::string alias_;
    std::string step_;
    Begin begin_;
    std::string tmp_;
    std::string tmp_memo_;
    bool stage_memo_ = false;     // the stage has a memo file that goes in place
    bool installed_memo_ = false; // the installed table had one
    bool open_ = false;
    std::vector<std::uint64_t> cut_;   // per field of the new structure: records whose value a
                                       // narrower field cut while filling (reported on commit)
    std::uint32_t shift_ = 0;     // a copied table's memo blocks moved past the installed ones
    bool adopted_ = false;        // the stage took records the installed table's header left out
    std::uint32_t adopted_whole_ = 0;
    bool adopted_cut_ = false;
    Status status_;
};

// The installed table `table` rebuilt into `structure`: opened exclusively as `old_alias`, staged
// as `new_alias`, filled and committed. NotFound (silently) when the table is missing; otherwise
// the status of what kept it from being rebuilt, already reported.
struct Rebuild {
    std::string table;
    Structure structure;
    std::string old_alias = "GLOWNA";
    std::string new_alias = "TYMCZ";
    Fill fill;
    std::string step;   // the name of the calling step, for the record of the run
};
Status rebuild_table(MigrationState& st, const Rebuild& r);
// The same for the installed table already open in `installed` (r.old_alias is not used); the
// area is closed afterwards.
Status rebuild_open_table(MigrationState& st, WorkArea& installed, const Rebuild& r);

// The table `source` (its memo file beside it) put in place of `target` ("copy the shipped file
// over the installed one"). A missing target is created; a missing source is NotFound, silently.
Status replace_table(MigrationState& st, const std::string& source, const std::string& target, const std::string& step);

// Copies a file that is not a table (a structure file, a document) over `target` through a
// temporary name. A failure is reported, naming the target.
Status install_file_copy(MigrationState& st, const std::string& source, const std::string& target);

}  // namespace qaro
