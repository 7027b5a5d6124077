// A synthetic company for the migration benchmark (scripts/bench_migration.sh): the sample system
// of the previous version with its migration material, grown to a company's size.
//
//   bench_company DIR [--employees N] [--archive N] [--archive-width W]
//
// Every one of the 38 tables with a structure file is installed in a structure that differs from
// its structure file (a table the sample lacks is made, one whose structure already matches gets a
// field more in its structure file), the employee tables hold N employees, and the payroll archive
// ARCHIW.DBF holds the given number of records with WARTOSCI W bytes wide.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "modyfik/path_lookup.h"
#include "modyfik/restructure.h"
#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "table/dbf_table.h"
#include "table/work_area.h"
#include "sample/sample_system.h"
#include "host/host.h"

namespace qaro {
namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "bench_company: %s\n", why.c_str());
    return 1;
}

// The lookup of the sample's catalog, as the migration builds it.
MigrationState lookup(const std::string& dir) {
    MigrationState st;
    std::string err;
    auto cat = DbfTable::open(join_path(dir, "place.dbn"), {true, true}, err);
    for (std::uint32_t r = 1; cat && r <= cat->record_count(); ++r) {
        cat->go(r);
        int code = static_cast<int>(cat->get(1).number());
        st.place_dbn.push_back({cat->get(0).text(), code == 6 ? 8 : code, ""});
    }
    st.place_dbp = sample::path_list();
    return st;
}

std::optional<Structure> structure_of(const std::string& path) {
    std::string err;
    auto t = DbfTable::open(path, {true, true}, err);
    if (!t) return std::nullopt;
    return t->structure();
}

// Appends copies of the table's records (the last one's fields, with `vary` changing them) until
// it holds `count` records; a table without records gets blank ones.
bool grow(const std::string& path, std::uint32_t count, const std::function<void(DbfTable&, std::uint32_t)>& vary) {
    std::string err;
    auto t = DbfTable::open(path, {}, err);
    if (!t) return fail(path + ": " + err), false;
    std::vector<char> model;
    if (t->record_count() > 0) {
        t->go(t->record_count());
        model.assign(t->record_bytes(), t->record_bytes() + t->record_length());
        model[0] = ' ';
    }
    for (std::uint32_t n = t->record_count(); n < count; ++n) {
        if (!t->append_blank()) return fail(path + ": " + t->error()), false;
        if (!model.empty()) t->set_record_bytes(model.data());
        vary(*t, n + 1);
    }
    return t->commit() && t->close();
}

void put_text(DbfTable& t, const char* field, const std::string& v) {
    int pos = field_position(t.structure(), field);
    if (pos > 0) t.put(pos - 1, Value(v));
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_company DIR [--employees N] [--archive N] [--archive-width W]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::uint32_t employees = 500, archive = 300000;
    int width = 144;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string o = argv[i];
        long v = std::atol(argv[i + 1]);
        if (o == "--employees") employees = static_cast<std::uint32_t>(v);
        else if (o == "--archive") archive = static_cast<std::uint32_t>(v);
        else if (o == "--archive-width") width = static_cast<int>(v);
        else return fail("unknown option " + o);
    }
    set_host(make_host());
    set_fs(HostFileSystem::host_view());
    if (!fs().is_dir(dir) && !fs().make_dir(dir)) return fail(dir + ": cannot be made");
    std::string err;
    if (!sample::write_old_system(dir, &err) || !sample::write_migration_material(dir, &err)) return fail(err);
    MigrationState st = lookup(dir);

    // Every structure file differs from its installed table.
    const std::string work = join_path(dir, "MODYFIK");
    for (const char* stm : kStructureFiles) {
        std::string name(stm);
        std::string table_name = name.substr(0, name.size() - 4);
        const auto rel = table_file(st, table_name + ".DBF");
        if (!rel) return fail(table_name + ": the sample's catalog gives it no directory");
        std::string table = join_path(dir, *rel);
        std::string stm_path = join_path(work, name);
        auto installed = structure_of(table);
        if (!installed) {
            Structure s = {{"NR_PRAC", 'C', 5, 0}, {"NAZWA", 'C', 30, 0}, {"KWOTA", 'N', 12, 2}, {"DATA", 'D', 8, 0}};
            if (!DbfTable::create(table, s, err)) return fail(err);
            if (!grow(table, employees, [](DbfTable& t, std::uint32_t n) {
                    t.put(0, Value(std::to_string(n)));
                    t.put(1, Value("Pozycja " + std::to_string(n)));
                    t.put(2, Value(n * 1.25));
                }))
                return 1;
            installed = s;
        }
        auto wanted = structure_of(stm_path);
        if (!wanted) wanted = installed;
        if (*wanted == *installed) {
            wanted->push_back({"BENCH_NOWE", 'C', 10, 0});
            if (!DbfTable::create(stm_path, *wanted, err)) return fail(err);
        }
    }

    // The employees and their payroll archive.
    for (const char* t : {"MAIN.DBF", "MAIN_2.DBF"}) {
        const auto rel = table_file(st, t);
        if (!rel) return fail(std::string(t) + ": the sample's catalog gives it no directory");
        std::string path = join_path(dir, *rel);
        if (!fs().is_file(path)) continue;
        if (!grow(path, employees, [](DbfTable& tb, std::uint32_t n) { put_text(tb, "NR_PRAC", std::to_string(n)); })) return 1;
    }
    const auto arch_rel = table_file(st, "ARCHIW.DBF");
    if (!arch_rel) return fail("ARCHIW: the sample's catalog gives it no directory");
    std::string arch = join_path(dir, *arch_rel);
    if (fs().is_file(arch)) {
        auto s = structure_of(arch);
        int pos = s ? field_position(*s, "WARTOSCI") : 0;
        if (pos > 0 && (*s)[static_cast<std::size_t>(pos - 1)].width != width) {
            // The archive in the wanted retention: the sample's records carried into it.
            (*s)[static_cast<std::size_t>(pos - 1)].width = width;
            std::string tmp = fs().temp_name_beside(arch);
            if (!DbfTable::create(tmp, *s, err) || !fs().replace(tmp, arch)) return fail(arch + ": " + err);
        }
        const std::string values(static_cast<std::size_t>(width), '\x01');
        if (!grow(arch, archive, [&](DbfTable& tb, std::uint32_t n) {
                put_text(tb, "NR_PRAC", std::to_string(1 + n % employees));
                put_text(tb, "SK_PLAC", std::string(1, static_cast<char>('!' + n % 40)) + "A");
                put_text(tb, "WARTOSCI", values);
            }))
            return 1;
    }
    std::printf("company written to %s: %u employees, archive of %u records (WARTOSCI %d bytes)\n", dir.c_str(),
                employees, archive, width);
    return 0;
}

}  // namespace
}  // namespace qaro

int main(int argc, char** argv) { return qaro::run(argc, argv); }
