#include "modyfik/dictionary.h"

#include <array>
#include <optional>
#include <set>
#include <vector>

#include "modyfik/dictionary_entries.h"
#include "modyfik/migration_tables.h"
#include "modyfik/path_lookup.h"
#include "modyfik/record_access.h"
#include "modyfik/staged_table.h"

namespace qaro {

namespace {

constexpr const char* kCaption = "modyfikacja bazy sl`ownik";
constexpr const char* kDictionary = "_slownik";
constexpr const char* kShipped = "_slnew";
constexpr const char* kStep = "ZMIEN_SLOWNIK";
constexpr const char* kShippedFile = "MODYFIK\\SL.NEW";
// The code of a shipped entry whose mark begins with "_ak".
constexpr const char* kAkCode = ", K";

std::string work_index() { return std::string(kWorkDir) + "_sl.ntx"; }

// A code as its three characters; a shorter value reads as padded with blanks.
std::string code_of(const Value& kod) { return pad_right(kod.text(), 3); }

// An entry without a group character has no code: it belongs to no group and is never taken for
// a duplicate of another entry without one.
bool has_group(const std::string& code) { return code[0] != ' '; }

// Codes can be stored and compared only in a character field KOD of at least three characters.
bool takes_codes(WorkArea& a) {
    const int pos = a.field_pos("KOD");
    if (pos == 0) return false;
    const FieldDef& f = a.table()->structure()[static_cast<std::size_t>(pos - 1)];
    return f.type == 'C' && f.width >= 3;
}

// Goes through the shipped dictionary from its first record under an inner bar of its own.
// `each` returns false when a write failed, which ends the pass.
template <typename Each>
bool each_shipped(MigrationState& st, WorkArea& shipped, Each each) {
    Progress bar = Progress::inner_bar(st);
    const std::uint32_t n = shipped.record_count();
    bool good = shipped.go_top();
    while (good && !shipped.eof()) {
        st.inner(shipped.recno(), n);
        good = each() && shipped.skip(1);
    }
    return good;
}

// The highest ordinal of every group, from one pass over the dictionary's visible entries, kept
// up to date as entries are added, so that giving codes to many new entries does not read the
// whole dictionary for each of them. An ordinal counts when it is above the character 31.
class GroupOrdinals {
public:
    explicit GroupOrdinals(WorkArea& dict) {
        highest_.fill(-1);
        for (bool more = dict.go_top(); more && !dict.eof(); more = dict.skip(1)) note(code_of(dict.get("KOD")));
    }
    void note(const std::string& code) {
        const auto group = static_cast<unsigned char>(code[0]);
        const int ordinal = static_cast<unsigned char>(code[2]);
        if (ordinal > 31 && ordinal > highest_[group]) highest_[group] = ordinal;
    }
    // The symbol and two blanks for a group without entries, "" for a full one.
    std::string next(char group) const {
        const int h = highest_[static_cast<unsigned char>(group)];
        if (h < 0) return std::string(1, group) + "  ";
        if (h == 255) return "";
        return std::string(1, group) + " " + std::string(1, static_cast<char>(h + 1));
    }

private:
    std::array<int, 256> highest_;
};

// The three passes over MODYFIK\SL.NEW.
class Merge {
public:
    Merge(MigrationState& st, WorkArea& dict, WorkArea& shipped) : st_(st), dict_(dict), shipped_(shipped) {}

    // False when the working copy could not be written.
    bool run() {
        return ordinary_entries() && defined_entries() && system_entries();
    }

private:
    std::string shipped_text(const char* field) { return shipped_.get(field).text(); }

    // Ordinary entries (no mark, not a system entry) missing by SKROT.
    bool ordinary_entries() {
        // Without SKROT on both sides no entry could be recognised, and every update would add
        // the shipped entries again.
        if (!shipped_.has_field("SKROT") || !dict_.has_field("SKROT")) return true;
        TempIndex order(kDictionary, work_index(), "SKROT");
        if (!order.ok()) return false;
        return each_shipped(st_, shipped_, [&] {
            const std::string code = code_of(shipped_.get("KOD"));
            if (!alltrim(shipped_text("PTRUP3")).empty() || code[0] == '9') return true;
            if (seek_exact(dict_, "SKROT", Value(shipped_text("SKROT")))) return true;
            return add_in_group(code[0]);
        });
    }

    // Entries the suite defines, missing by their mark PTRUP3.
    bool defined_entries() {
        // A dictionary without marks cannot tell the suite's entries apart.
        if (!dict_.has_field("PTRUP3")) return true;
        TempIndex order(kDictionary, work_index(), "PTRUP3");
        if (!order.ok()) return false;
        return each_shipped(st_, shipped_, [&] {
            const std::string mark = shipped_text("PTRUP3");
            if (alltrim(mark).empty()) return true;
            if (seek_exact(dict_, "PTRUP3", Value(mark))) return true;
            if (mark.compare(0, 3, "_ak") == 0) return append(kAkCode);
            return add_in_group(code_of(shipped_.get("KOD"))[0]);
        });
    }

    // System entries (group "9", no mark): names refreshed where the code exists.
    bool system_entries() {
        TempIndex order(kDictionary, work_index(), "KOD");
        if (!order.ok()) return false;
        return each_shipped(st_, shipped_, [&] {
            const std::string code = code_of(shipped_.get("KOD"));
            if (!alltrim(shipped_text("PTRUP3")).empty() || code[0] != '9') return true;
            if (!seek_exact(dict_, "KOD", Value(code))) return true;
            return carry_by_name(shipped_, dict_, {"MNEMO", "NAZWA"});
        });
    }

    // Adds the current shipped entry under the next free code of its group. An entry without a
    // group cannot be given a code and is left out; a full group is reported once.
    bool add_in_group(char group) {
        if (group == ' ') return true;
        if (!ordinals_) {
            const std::uint32_t here = dict_.recno();
            ordinals_.emplace(dict_);
            dict_.go_to(here);
        }
        const std::string code = ordinals_->next(group);   // as USTAL_KOD gives it
        if (!code.empty()) return append(code);
        if (full_.insert(static_cast<unsigned char>(group)).second)
            st_.report(Severity::Warning, std::string(kShippedFile),
                       {"Brak wolnego kodu w grupie \"" + std::string(1, group) + "\" sl`ownika.",
                        "Nowe pozycje tej grupy nie zostal`y dodane."});
        return true;
    }

    // Appends the current shipped record by field name and gives it `code`.
    bool append(const std::string& code) {
        if (!dict_.append_blank() || !carry_by_name(shipped_, dict_)) return false;
        if (ordinals_) ordinals_->note(code);
        return dict_.put("KOD", Value(code));
    }

    MigrationState& st_;
    WorkArea& dict_;
    WorkArea& shipped_;
    std::set<unsigned char> full_;
    std::optional<GroupOrdinals> ordinals_;
};

// An entry as the user knows it: its code, short name and name.
std::string entry_text(WorkArea& dict, const std::string& code) {
    std::string t = "\"" + code + "\"";
    for (const char* f : {"SKROT", "NAZWA"}) {
        const std::string part = dict.has_field(f) ? alltrim(dict.get(f).text()) : std::string();
        if (!part.empty()) t += " " + part;
    }
    return t;
}

// Every field of the current entry, to tell an exact duplicate from a distinct entry.
std::vector<Value> entry_contents(WorkArea& dict, std::size_t fields) {
    std::vector<Value> v;
    for (std::size_t i = 1; i <= fields; ++i) v.push_back(dict.get(static_cast<int>(i)));
    return v;
}

// Of entries with equal codes the first in code order stays (record order among equal codes). A
// later one that equals a kept one in every field is marked and the table packed; a distinct one
// gets the next free code of its group, with a warning naming both entries and the new code (a
// full group: a warning, and the entry keeps its code). False when the working copy could not be
// written.
bool remove_duplicate_codes(MigrationState& st, WorkArea& dict, const std::string& file) {
    TempIndex order(kDictionary, work_index(), "KOD");
    if (!order.ok()) return false;
    const std::size_t fields = dict.structure().size();
    const std::uint32_t n = dict.record_count();
    std::uint32_t done = 0;
    struct Moved {
        std::uint32_t recno;
        std::string kept;   // the entry that keeps the code, as the user knows it
    };
    std::vector<Moved> moved;
    std::string previous;
    std::uint32_t previous_recno = 0;
    std::vector<std::vector<Value>> kept;   // the entries of the current code that stay
    bool good = dict.go_top();
    while (good && !dict.eof()) {
        st.inner(++done, n);
        const std::string code = code_of(dict.get("KOD"));
        std::vector<Value> contents = entry_contents(dict, fields);
        if (done > 1 && code == previous && has_group(code)) {
            bool same = false;
            for (const auto& k : kept) same = same || k == contents;
            if (same) {
                good = dict.delete_record();
            } else {
                const std::uint32_t here = dict.recno();
                std::string first;
                if (dict.go_to(previous_recno)) first = entry_text(dict, code);
                good = dict.go_to(here);
                moved.push_back({here, first});
                kept.push_back(std::move(contents));
            }
        } else {
            previous = code;
            previous_recno = dict.recno();
            kept.assign(1, std::move(contents));
        }
        good = good && dict.skip(1);
    }
    if (!good) return false;
    if (!moved.empty()) {
        // The codes are changed after the pass, so that no entry moves in the order being read.
        dict.go_top();
        GroupOrdinals ordinals(dict);
        for (const Moved& m : moved) {
            if (!dict.go_to(m.recno)) return false;
            const std::string code = code_of(dict.get("KOD"));
            const std::string entry = entry_text(dict, code);
            const std::string next = ordinals.next(code[0]);
            if (next.empty()) {
                st.report(Severity::Warning, file,
                          {"Pozycje sl`ownika " + m.kept + " i " + entry + " maja` ten sam kod.",
                           "Brak wolnego kodu w grupie \"" + std::string(1, code[0]) + "\": obie pozostal`y z tym kodem."});
                continue;
            }
            if (!dict.put("KOD", Value(next))) return false;
            ordinals.note(next);
            st.report(Severity::Warning, file,
                      {"Pozycje sl`ownika " + m.kept + " i " + entry + " maja` ten sam kod.",
                       "Pozycja " + entry + " otrzymal`a kod \"" + next + "\"."});
        }
    }
    // Records marked deleted before this run go as well, as a pack removes every one of them.
    DbfTable& t = *dict.table();
    bool marked = false;
    for (std::uint32_t r = 1; r <= t.record_count() && !marked; ++r) marked = t.go(r) && t.deleted();
    return !marked || dict.pack();
}

}  // namespace

std::string USTAL_KOD(MigrationState&, char symbol) {
    WorkArea* a = work_areas().find(kDictionary);
    if (!a || !a->used()) return std::string(1, symbol) + "  ";
    const std::uint32_t here = a->recno();
    // Every entry is looked at, whatever the order in force.
    const std::string code = GroupOrdinals(*a).next(symbol);
    a->go_to(here);
    return code;
}

namespace {

// The merge (with the shipped dictionary) and the clean-up on one working copy, so that the
// installed dictionary is replaced once, by its finished form. False when the dictionary is
// missing or cannot be used at all.
bool edit_dictionary(MigrationState& st, const std::string& file, Progress& window) {
    const std::string shipped = kShippedFile;
    StagedTable edit(st, file, StagedTable::installed(), kDictionary, kStep);
    if (!edit.ready()) return false;
    WorkArea& dict = edit.area();
    if (!takes_codes(dict)) {
        report_table_problem(st, file, "the table has no character field KOD of three characters");
        return false;
    }
    if (present(shipped)) {
        UZ_PTRUP3(st);
        bool good = true;
        if (open_table(st, shipped, kShipped)) {
            ScopedTable close_shipped(kShipped);
            good = Merge(st, dict, *work_areas().find(kShipped)).run();
        }
        work_areas().select(kDictionary);
        if (!good) {
            edit.fail(dict.status());
            return true;
        }
    }
    window.close();

    window = Progress::window(st, kCaption);
    Progress bar = Progress::inner_bar(st);
    const bool good = remove_duplicate_codes(st, dict, file);
    bar.close();
    if (good)
        edit.commit();
    else
        edit.fail(dict.status());
    return true;
}

}  // namespace

void ZMIEN_SLOWNIK(MigrationState& st) {
    const auto where = table_file(st, "SLOWNIK.DBF");
    if (!where || !installed_table(st, *where)) return;
    const std::string& file = *where;
    Progress window = Progress::window(st, kCaption);
    // The leave types are pointed at the dictionary as it now is on disk: the finished one, or
    // the installed one when it could not be replaced.
    if (edit_dictionary(st, file, window) && open_table(st, file, kDictionary)) {
        ScopedTable close_dict(kDictionary);
        TempIndex order(kDictionary, work_index(), "KOD");
        MOD_URLOPY(st);
    }
}

}  // namespace qaro
