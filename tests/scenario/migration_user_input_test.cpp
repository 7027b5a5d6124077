// What the company entered survives qarotool migrate on an altered sample system: payroll input
// read with the definitions it was written under, dates of birth, dictionary entries sharing a
// code, leave types and insurance settings whose mark has no entry, the list numbers of a longer
// retention, memo files of replaced tables. Read back with an independent DBF reader
// (python3-dbf) and qarotool xpf; the inputs are patched byte for byte.
#include <gtest/gtest.h>

#include <functional>

#include "scenario.h"

namespace qaro::scenario {
namespace {

// edit.py SYSDIR CODE: runs CODE with
//   put(rel, recno, {FIELD: bytes}) - stores the bytes (blank-padded to the field) into a record;
//   add(rel, {FIELD: bytes})        - appends a record after the header's count, blanks elsewhere;
//   drop(rel, recno)                - marks a record deleted;
//   find(rel, FIELD, bytes)         - the record numbers whose FIELD holds the bytes (trimmed);
//   count(rel, n)                   - sets the header's record count, the records staying;
//   cut(rel, keep)                  - ends the file after `keep` bytes of its last record;
//   width(rel, FIELD, w)            - gives a field of an empty table (a structure file) width w.
const char* const kEdit = R"(
import os, struct, sys
SYS = sys.argv[1]
def layout(rel):
    b = open(os.path.join(SYS, rel), 'rb').read()
    n, hl, rl = struct.unpack('<IHH', b[4:12])
    fields, off, i = {}, 1, 32
    while b[i] != 0x0D:
        name = b[i:i + 11].split(b'\0')[0].decode()
        fields[name] = (off, b[i + 16])
        off += b[i + 16]
        i += 32
    return b, n, hl, rl, fields
def record_bytes(fields, rl, old, values):
    r = bytearray(old)
    for name, v in values.items():
        off, w = fields[name]
        r[off:off + w] = v.ljust(w, b' ')[:w]
    return bytes(r)
def put(rel, recno, values):
    b, n, hl, rl, fields = layout(rel)
    at = hl + (recno - 1) * rl
    open(os.path.join(SYS, rel), 'wb').write(b[:at] + record_bytes(fields, rl, b[at:at + rl], values) + b[at + rl:])
def add(rel, values):
    b, n, hl, rl, fields = layout(rel)
    at = hl + n * rl
    r = record_bytes(fields, rl, b' ' * rl, values)
    open(os.path.join(SYS, rel), 'wb').write(b[:4] + struct.pack('<I', n + 1) + b[8:at] + r + b'\x1a')
def drop(rel, recno):
    b, n, hl, rl, fields = layout(rel)
    at = hl + (recno - 1) * rl
    open(os.path.join(SYS, rel), 'wb').write(b[:at] + b'*' + b[at + 1:])
def find(rel, field, value):
    b, n, hl, rl, fields = layout(rel)
    off, w = fields[field]
    return [r + 1 for r in range(n) if b[hl + r * rl + off:hl + r * rl + off + w].rstrip() == value]
def count(rel, n):
    b = open(os.path.join(SYS, rel), 'rb').read()
    open(os.path.join(SYS, rel), 'wb').write(b[:4] + struct.pack('<I', n) + b[8:])
def cut(rel, keep):
    b, n, hl, rl, fields = layout(rel)
    open(os.path.join(SYS, rel), 'wb').write(b[:hl + (n - 1) * rl + keep])
def width(rel, field, w):
    b = bytearray(open(os.path.join(SYS, rel), 'rb').read())
    i, length = 32, 1
    while b[i] != 0x0D:
        if b[i:i + 11].split(b'\0')[0].decode() == field: b[i + 16] = w
        length += b[i + 16]
        i += 32
    b[10:12] = struct.pack('<H', length)
    open(os.path.join(SYS, rel), 'wb').write(bytes(b))
exec(sys.argv[2])
)";

// dump.py PATH:FIELD,FIELD... : the table's name, its record count and one line per record ("*"
// for one marked deleted) with the named fields right-trimmed, joined by "|"; "-" as the field
// list prints the structure instead.
const char* const kDump = R"(
import dbf, os, shutil, sys, tempfile
scratch = tempfile.mkdtemp()
for arg in sys.argv[1:]:
    path, fields = arg.rsplit(':', 1)
    name = path
    if not path.lower().endswith('.dbf'):
        name = os.path.join(scratch, os.path.basename(path) + '.dbf')
        shutil.copy(path, name)
    t = dbf.Table(name, dbf_type='clp', codepage='cp437')
    t.open(dbf.READ_ONLY)
    print('#', path.rsplit('/', 1)[-1], len(t))
    if fields == '-':
        print(' '.join(t.structure()))
    else:
        for r in t:
            print(('*' if dbf.is_deleted(r) else ' ') + '|'.join(str(r[f.lower()]).rstrip() for f in fields.split(',')))
    t.close()
shutil.rmtree(scratch)
)";

// Esc at any question or message of a step not looked at here (the archive's retention keeps it).
const std::vector<std::string> kKeys(12, "ESC");

class MigrationUserInputTest : public ::testing::Test {
public:   // the case tables' checks use the machine and the reader
    void SetUp() override {
        write_file(m.root() + "/edit.py", kEdit);
        write_file(m.root() + "/dump.py", kDump);
    }

    void sample() {
        fsys::remove_all(m.c("QARO"));
        auto r = m.sample_system();
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    void edit(const std::string& code) {
        auto r = run({"/usr/bin/python3", m.root() + "/edit.py", m.c("QARO"), code}, m.root());
        ASSERT_EQ(r.exit_code, 0) << r.output;
    }

    // Tables below C:\QARO as python3-dbf reads them: "rel/PATH.DBF:FIELD,FIELD".
    std::string dump(const std::vector<std::string>& args) {
        std::string cmd = "/usr/bin/python3 " + m.root() + "/dump.py";
        for (const auto& a : args) cmd += " '" + m.c("QARO/" + a) + "'";
        return command_output(cmd + " 2>&1");
    }

    // One variable of a variable file below C:\QARO as qarotool lists it ("" without it).
    std::string variable(const std::string& rel, const std::string& name) {
        const std::string all = "\n" + m.xpf(m.c("QARO/" + rel));
        const auto at = all.find("\n" + name + " ");
        return at == std::string::npos ? "" : all.substr(at + 1, all.find('\n', at + 1) - at - 1);
    }

    Machine m;
};

// The warnings of a run, one per line, in the order qarotool printed them.
std::string warnings(const std::string& output) {
    std::string out;
    for (std::size_t at = output.find("warning: "); at != std::string::npos; at = output.find("warning: ", at + 1))
        out += output.substr(at, output.find('\n', at) - at) + "\n";
    return out;
}

// ---------------------------------------------------------------- payroll input

TEST_F(MigrationUserInputTest, PackedPayrollInputIsReadWithTheDefinitionsItWasWrittenUnder) {
    struct Case {
        const char* name;
        std::string prepare;
        std::string records;    // lines of DANE_WE (NR_PRAC|KOD|WARTOSC) that must follow each other
        std::string warnings;   // every warning of the run
    };
    const std::vector<Case> cases = {
        {"the user's own component 09, long: its slots and the next one",
         "put('place/DANEPLAC.DBF', find('place/DANEPLAC.DBF', 'KOD', b'09')[0], {'DLUGI': b'T'})\n"
         "add('place/DANE_WE.DBF', {'NR_PRAC': b'   30', 'OFF_KON': b'  3', 'WARTOSCI': b'091234567890' b'010500'})\n",
         "    30|09|1234567890\n    30|01|0500\n", ""},
        {"a shipped component that is short in the new version: the old slots stay long",
         "put('MODYFIK/daneplac.dbf', find('MODYFIK/daneplac.dbf', 'KOD', b'02')[0], {'DLUGI': b'F'})\n",
         "    12|01|1000\n    12|02|0000250000\n    12|03|0042\n", ""},
        {"a code no definition knows: short, and named",
         "add('place/DANE_WE.DBF', {'NR_PRAC': b'   31', 'OFF_KON': b'  2', 'WARTOSCI': b'770001' b'010002'})\n",
         "    31|77|0001\n    31|01|0002\n",
         "warning: Pracownik 31: nieznany skladnik \"77\" w bazie place\\DANE_WE.DBF / Wartosc odczytano jako krotka (4 "
         "znaki). / Sprawdz dane wejsciowe tego pracownika.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sample();
        edit(c.prepare);
        auto r = m.migrate("QARO", kKeys);
        ASSERT_EQ(r.exit_code, c.warnings.empty() ? 0 : 1) << r.output;
        EXPECT_EQ(warnings(r.output), c.warnings) << r.output;
        const std::string input = dump({"place/DANE_WE.DBF:NR_PRAC,KOD,WARTOSC"});
        EXPECT_NE(input.find(c.records), std::string::npos) << input;
        // The user's component stays defined, after the shipped ones.
        const std::string defs = dump({"place/DANEPLAC.DBF:KOD,NAZW1"});
        EXPECT_NE(defs.find(" 53|Umowa zlec. obcokr.\n 09|Dodatek wlasny\n"), std::string::npos) << defs;
    }
}

// ---------------------------------------------------------------- dates of birth

// MAIN and MAIN_2 both say 1980-05-17 for employee 1; employee 2 is 1992-01-01 in MAIN and
// 1992-11-03 in MAIN_2, which the update that brings MAIN_2 copies.
TEST_F(MigrationUserInputTest, DatesOfBirthAreNeverErasedNorReverted) {
    struct Case {
        const char* name;
        std::string prepare;
        std::string after_first;    // MAIN (NR_PRAC|DATA_UR) after the first migration
        std::string between;        // run between the two migrations
        std::string after_second;   // MAIN after a second migration
    };
    const std::string copied = "# MAIN.DBF 2\n     1|1980-05-17\n     2|1992-11-03\n";
    const std::vector<Case> cases = {
        {"an empty date in MAIN_2", "put('kadry/MAIN_2.DBF', 1, {'DATA_UR': b''})\n", copied, "", copied},
        {"a date in MAIN_2 that is no date", "put('kadry/MAIN_2.DBF', 1, {'DATA_UR': b'20241341'})\n", copied, "", copied},
        {"a date corrected in MAIN after the update", "", copied, "put('kadry/MAIN.DBF', 2, {'DATA_UR': b'19921104'})\n",
         "# MAIN.DBF 2\n     1|1980-05-17\n     2|1992-11-04\n"},
        {"a date MAIN lost after the update is filled again", "", copied, "put('kadry/MAIN.DBF', 1, {'DATA_UR': b''})\n",
         copied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sample();
        edit(c.prepare);
        auto r = m.migrate("QARO", kKeys);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(dump({"kadry/MAIN.DBF:NR_PRAC,DATA_UR"}), c.after_first);
        if (!c.between.empty()) edit(c.between);
        r = m.migrate("QARO", kKeys);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(dump({"kadry/MAIN.DBF:NR_PRAC,DATA_UR"}), c.after_second);
    }
}

// ---------------------------------------------------------------- dictionary

// The user's "A # MAGAZ" beside the shipped "A # KSIEG", and two shipped entries marked "_ak..."
// that both get the code ", K": every distinct entry stays, under a free code of its group, and
// a second migration keeps them all and says nothing more.
TEST_F(MigrationUserInputTest, DictionaryEntriesSharingACodeAreAllKept) {
    sample();
    edit("put('SLOWNIK.DBF', find('SLOWNIK.DBF', 'KOD', b'A #')[1], {'SKROT': b'MAGAZ', 'MNEMO': b'magazynier', 'NAZWA': b'Magazynier'})\n"
         "add('MODYFIK/SL.NEW', {'KOD': b'K 2', 'SKROT': b'ODDZ', 'MNEMO': b'oddzial', 'NAZWA': b'Oddzial', 'PTRUP3': b'_akx'})\n");
    auto r = m.migrate("QARO", kKeys);
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(warnings(r.output),
              "warning: Pozycje slownika \", K\" ZAKL Zaklad pracy i \", K\" ODDZ Oddzial maja ten sam kod. / Pozycja "
              "\", K\" ODDZ Oddzial otrzymala kod \", L\".\n"
              "warning: Pozycje slownika \"A #\" KSIEG Glowna ksiegowa i \"A #\" MAGAZ Magazynier maja ten sam kod. / Pozycja "
              "\"A #\" MAGAZ Magazynier otrzymala kod \"A '\".\n")
        << r.output;
    const std::string once = dump({"SLOWNIK.DBF:KOD,SKROT,PTRUP3"});
    for (const char* entry : {" A #|KSIEG|\n", " A '|MAGAZ|\n", " , K|ZAKL|_ak\n", " , L|ODDZ|_akx\n"})
        EXPECT_NE(once.find(entry), std::string::npos) << entry << once;
    EXPECT_NE(once.find("# SLOWNIK.DBF 23\n"), std::string::npos) << once;

    r = m.migrate("QARO", kKeys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dump({"SLOWNIK.DBF:KOD,SKROT,PTRUP3"}), once);
}

// ---------------------------------------------------------------- marks without an entry

// Neither the dictionary nor SL.NEW holds the entries marked "_uw" and "_am": the leave type's
// code, the insurance setting and the leave codes' place in symbol_u_1 stay what they were.
TEST_F(MigrationUserInputTest, ARoleMarkWithoutAnEntryLeavesItsSettingsAlone) {
    sample();
    edit("for rel, field, value in (('SLOWNIK.DBF', 'KOD', b'# #'), ('SLOWNIK.DBF', 'PTRUP3', b'_am'),\n"
         "                          ('MODYFIK/SL.NEW', 'PTRUP3', b'_uw'), ('MODYFIK/SL.NEW', 'PTRUP3', b'_am')):\n"
         "    for n in find(rel, field, value): drop(rel, n)\n"
         "put('kadry/URLOPY.DBF', find('kadry/URLOPY.DBF', 'PTRUP3', b'_uw')[0], {'KOD_SL': b'A \"'})\n");
    auto r = m.migrate("QARO", kKeys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dump({"kadry/URLOPY.DBF:NAZWA,PTRUP3,KOD_SL"}),
              "# URLOPY.DBF 5\n"
              " Urlop wypoczynkowy|_op|# \"\n"
              " Urlop na z`a`danie|_uw|A \"\n"   // kept
              " Urlop okolicznos`ciowy|_au|# $\n"
              " Urlop bezpl`atny||# %\n"
              "*Urlop dawny|_op|X 9\n");
    EXPECT_EQ(variable("SPEC/ZAS.ZUS", "zsx_zus3"), "zsx_zus3 C \"X 1\"");   // kept
    EXPECT_EQ(variable("SPEC/ZAS.ZUS", "zsx_zus8"), "zsx_zus8 C \"Z #\"");   // its entry is there
    EXPECT_EQ(variable("kadry/kadry_pp.xpf", "symbol_u_1"), "symbol_u_1 C \"# \\x22X 2# $\"");
}

// ---------------------------------------------------------------- archive list numbers

// Five years first (WARTOSCI 240, NR_LIST 120), then ten (480): NR_LIST grows with it in the same
// rebuild, the list numbers kept and zero bytes after them.
TEST_F(MigrationUserInputTest, ListNumbersGrowWithALongerRetention) {
    sample();
    std::vector<std::string> keys = {"ENTER"};
    keys.insert(keys.end(), kKeys.begin(), kKeys.end());
    auto r = m.migrate("QARO", keys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string five = dump({"FIRMA.ARC/ARCHIW.DBF:-"});
    EXPECT_NE(five.find("wartosci C(240) nr_list C(120)"), std::string::npos) << five;
    edit("put('FIRMA.ARC/ARCHIW.DBF', 1, {'NR_LIST': b'L1' * 60})\n");
    r = m.migrate("QARO", keys);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("(MOD_ARCHIW+UZUP_ARCHIW)"), std::string::npos) << r.output;
    const std::string ten = dump({"FIRMA.ARC/ARCHIW.DBF:-"});
    EXPECT_NE(ten.find("wartosci C(480) nr_list C(240)"), std::string::npos) << ten;
    const std::string archive = read_file(m.c("QARO/FIRMA.ARC/ARCHIW.DBF"));
    std::string lists;
    for (int i = 0; i < 60; ++i) lists += "L1";
    const auto at = archive.find(lists);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(archive.substr(at + 120, 120), std::string(120, '\0'));
}

// ---------------------------------------------------------------- memo files

// KEDUBLOK is replaced by the shipped one at every update: its memo file is the shipped one, not
// the installed one with the shipped blocks after it, and every text is read back.
TEST_F(MigrationUserInputTest, MemoFilesOfReplacedTablesDoNotGrow) {
    sample();
    const std::string shipped = read_file(m.c("QARO/MODYFIK/KEDUBLOK.DBT"));
    ASSERT_FALSE(shipped.empty());
    ASSERT_NE(read_file(m.c("QARO/place/KEDUBLOK.DBT")), shipped);
    std::string texts;
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        auto r = m.migrate("QARO", kKeys);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(read_file(m.c("QARO/place/KEDUBLOK.DBT")), shipped);
        EXPECT_EQ(read_file(m.c("QARO/place/KEDUBLOK.DBF")), read_file(m.c("QARO/MODYFIK/KEDUBLOK.DBF")));
        const std::string now = dump({"place/KEDUBLOK.DBF:BLOK,NAZWA,TRESC"});
        if (run == 1) texts = now;
        EXPECT_EQ(now, texts);
        EXPECT_NE(now.find(" B1|blok nowy|tresc nowego bloku B1\n"), std::string::npos) << now;
    }
}

// ---------------------------------------------------------------- narrower fields

// Structure files that narrow PODATN_S's KWOTA (98765.43 in a field of 6) and MAIN's NAZWISKO
// (Kowalska in 5): the number keeps its value in the field's old width, the text is cut, and each
// is a warning naming the table, the field and the records.
TEST_F(MigrationUserInputTest, NarrowerFieldsNeverLoseInSilence) {
    sample();
    edit("width('MODYFIK/PODATN_S.STM', 'KWOTA', 6)\nwidth('MODYFIK/MAIN.STM', 'NAZWISKO', 5)\n");
    auto r = m.migrate("QARO", kKeys);
    ASSERT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(warnings(r.output),
              "warning: Baza place\\PODATN_S.DBF, pole KWOTA: 1 rekord(y) z liczba dluzsza niz nowe pole / Pole zachowalo "
              "dotychczasowa szerokosc 10.\n"
              "warning: Baza kadry\\MAIN.DBF, pole NAZWISKO: 1 rekord(y) z wartoscia dluzsza niz nowe pole (5) / Teksty "
              "zostaly obciete.\n")
        << r.output;
    EXPECT_EQ(dump({"place/PODATN_S.DBF:-", "place/PODATN_S.DBF:NR_PRAC,KWOTA", "kadry/MAIN.DBF:NR_PRAC,NAZWISKO"}),
              "# PODATN_S.DBF 1\n"
              "nr_prac C(5) rok N(4,0) kwota N(10,2)\n"
              "# PODATN_S.DBF 1\n"
              "     1|98765.43\n"
              "# MAIN.DBF 2\n"
              "     1|Kowal\n"
              "     2|Nowak\n");
}

// ---------------------------------------------------------------- records after the header's count

// What a program stopped while appending leaves: every record the file holds comes through the
// migration, a cut last record completed with blanks, each table named in a warning.
TEST_F(MigrationUserInputTest, RecordsAfterTheHeadersCountAreKept) {
    struct Case {
        const char* name;
        std::string prepare;
        std::string table;      // PATH:FIELDS after the migration
        std::string records;
        std::string warnings;
    };
    const std::vector<Case> cases = {
        {"MAIN whose header says 1 of 2", "count('kadry/MAIN.DBF', 1)\n", "kadry/MAIN.DBF:NR_PRAC,DATA_UR",
         "# MAIN.DBF 2\n     1|1980-05-17\n     2|1992-11-03\n",
         "warning: Baza kadry\\MAIN.DBF: 2 rekord(y) poza licznikiem naglowka / Rekordy zapisane za licznikiem naglowka "
         "zostaly przywrocone.\n"},   // employee 2 and a record marked deleted, which the rebuild leaves out
        {"MAIN_2 whose header says 0", "count('kadry/MAIN_2.DBF', 0)\n", "kadry/MAIN_2.DBF:NR_PRAC,BANK",
         "# MAIN_2.DBF 3\n     1|PKO BP\n     2|\n     9|Pekao\n",
         "warning: Baza kadry\\MAIN_2.DBF: 3 rekord(y) poza licznikiem naglowka / Rekordy zapisane za licznikiem naglowka "
         "zostaly przywrocone.\n"},
        {"MAIN_2 whose last record is cut inside BANK", "cut('kadry/MAIN_2.DBF', 1 + 5 + 8 + 3)\n",
         "kadry/MAIN_2.DBF:NR_PRAC,DATA_UR,BANK", "# MAIN_2.DBF 3\n     1|1980-05-17|PKO BP\n     2|1992-11-03|\n     9|1975-01-30|Pek\n",
         "warning: Baza kadry\\MAIN_2.DBF: 1 rekord(y) poza licznikiem naglowka / Rekordy zapisane za licznikiem naglowka "
         "zostaly przywrocone. / Ostatni rekord byl niepelny: uzupelniono go spacjami - sprawdz go.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sample();
        edit(c.prepare);
        auto r = m.migrate("QARO", kKeys);
        ASSERT_EQ(r.exit_code, 1) << r.output;
        EXPECT_EQ(warnings(r.output), c.warnings) << r.output;
        EXPECT_EQ(dump({c.table}), c.records);
        // Nothing is hidden any more: a second migration finds nothing to say.
        r = m.migrate("QARO", kKeys);
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_EQ(dump({c.table}), c.records);
    }
}

}  // namespace
}  // namespace qaro::scenario
