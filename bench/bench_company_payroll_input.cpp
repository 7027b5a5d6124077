// The packed payroll input of the migration benchmark's company (scripts/bench_migration.sh calls
// it after bench_company): DANE_WE.DBF in the previous version's layout, one record per employee
// holding 30 six-byte slots in WARTOSCI (short components of 4 bytes and long ones of 10 bytes,
// which cover the next slot), with the sample's transfer and dictionary fields.
//
//   bench_company_payroll_input DIR [--employees N] [--slots S]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "table/dbf_table.h"
#include "sample/sample_system.h"
#include "host/host.h"

namespace qaro {
namespace {

int fail(const std::string& why) {
    std::fprintf(stderr, "bench_company_payroll_input: %s\n", why.c_str());
    return 1;
}

// The file of a table as the company's catalog places it ("" when the catalog lacks it).
std::string catalogued(const std::string& dir, const std::string& name) {
    std::string err;
    auto cat = DbfTable::open(join_path(dir, "place.dbn"), {true, true}, err);
    for (std::uint32_t r = 1; cat && r <= cat->record_count(); ++r) {
        cat->go(r);
        if (alltrim(cat->get(0).text()) != name) continue;
        return join_path(dir, sample::directory_of(static_cast<int>(cat->get(1).number())) + name + ".DBF");
    }
    return "";
}

// One employee's slots: a repeating run of components, the long 02 taking two slots.
std::string packed_values(std::uint32_t employee, int slots) {
    static const char* const kRun[] = {"01", "02", "03", "51", "52"};
    std::string v;
    for (int i = 0; static_cast<int>(v.size()) < 6 * slots; ++i) {
        const std::string code = kRun[i % 5];
        char amount[16];
        if (code == "02") {
            std::snprintf(amount, sizeof amount, "%010u", employee * 100 + static_cast<unsigned>(i));
            v += code + amount;
        } else {
            std::snprintf(amount, sizeof amount, "%04u", (employee + static_cast<unsigned>(i)) % 10000);
            v += code + amount;
        }
    }
    return v.substr(0, static_cast<std::size_t>(6 * slots));
}

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_company_payroll_input DIR [--employees N] [--slots S]\n");
        return 2;
    }
    std::string dir = argv[1];
    std::uint32_t employees = 500;
    int slots = 30;
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string o = argv[i];
        long v = std::atol(argv[i + 1]);
        if (o == "--employees") employees = static_cast<std::uint32_t>(v);
        else if (o == "--slots") slots = static_cast<int>(v);
        else return fail("unknown option " + o);
    }
    set_host(make_host());
    set_fs(HostFileSystem::host_view());
    const std::string table = catalogued(dir, "DANE_WE");
    if (table.empty()) return fail(dir + ": the catalog has no DANE_WE");
    std::string err;
    Structure s;
    {
        auto t = DbfTable::open(table, {true, true}, err);
        if (!t) return fail(table + ": " + err);
        s = t->structure();
    }
    const int values = field_position(s, "WARTOSCI");
    if (values == 0) return fail(table + ": not the packed layout");
    s[static_cast<std::size_t>(values - 1)].width = 6 * slots;

    const std::string tmp = fs().temp_name_beside(table);
    if (!DbfTable::create(tmp, s, err)) return fail(tmp + ": " + err);
    {
        auto t = DbfTable::open(tmp, {}, err);
        if (!t) return fail(tmp + ": " + err);
        auto put = [&](const char* field, const Value& v) {
            int pos = field_position(s, field);
            if (pos > 0) t->put(pos - 1, v);
        };
        for (std::uint32_t e = 1; e <= employees; ++e) {
            if (!t->append_blank()) return fail(tmp + ": " + t->error());
            put("NR_PRAC", Value(str_number(e, 5, 0)));
            put("OFF_KON", Value(slots));
            put("WARTOSCI", Value(packed_values(e, slots)));
            put("ARK_PRZEP", Value("A01A02A03"));
            put("UZ_PRZEP", Value("U01U02U03"));
            put("SL_STAN", Value("KIER"));
            put("SL_WYDZ", Value("W01"));
            put("SL_GRUPA", Value("G1"));
        }
        if (!t->commit() || !t->close()) return fail(tmp + ": " + t->error());
    }
    if (!fs().replace(tmp, table)) return fail(table + ": cannot be replaced");
    std::printf("packed payroll input written to %s: %u employees, %d slots each\n", table.c_str(), employees, slots);
    return 0;
}

}  // namespace
}  // namespace qaro

int main(int argc, char** argv) { return qaro::run(argc, argv); }
