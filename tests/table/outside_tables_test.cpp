// Tables written by other programs (tests/fixtures/outside): what the engine reads from them, what
// it refuses, and what it notices about a header that does not match the file.
#include <cmath>

#include "table/dbf_table.h"
#include "table/field_codec.h"
#include "support/fixtures.h"
#include "table_test_support.h"

namespace qaro::test {
namespace {

class OutsideTables : public TableTest {
protected:
    // Copies fixture `name` into C:\ under the same name.
    void place(const std::string& name) { write(name, read_outside_fixture(name)); }
    std::unique_ptr<DbfTable> open_table(const std::string& name, std::string& err) {
        return DbfTable::open("C:\\" + name, {true, true}, err);
    }
    // Column `field` of every record, as numbers.
    std::vector<double> numbers(const std::string& name, int field) {
        std::string err;
        auto t = open_table(name, err);
        EXPECT_TRUE(t) << err;
        std::vector<double> out;
        if (!t) return out;
        for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
            t->go(r);
            out.push_back(t->get(field).number());
        }
        return out;
    }
};

TEST(FieldNumber, ReadsTheExponentAfterTheMantissa) {
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"       1.111049E-01", 0.1111049}, {"-2.5E+03", -2500}, {"7.0e2", 700}, {"1.5E-3  ", 0.0015},
        {"  12.50", 12.5},   // no exponent: VAL's reading
        {"12abc", 12},       // VAL stops at the first other byte
        {"1E", 1},           // an E without digits is no exponent
        {"1E+", 1},
        {"E5", 0},           // no mantissa, no number
        {"", 0},
        {"   ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(field_number(c.text), c.value);
    }
    EXPECT_TRUE(std::isinf(field_number("1E999")));
}

TEST_F(OutsideTables, NumbersOfOtherWritersReadRight) {
    // GDAL's N(24,15) holds "328239523.00000000000000": fewer decimals than declared, left-aligned.
    place("gdal_n24_15.dbf");
    EXPECT_EQ(numbers("gdal_n24_15.dbf", 2), (std::vector<double>{328239523.0, 0.5, -12.25}));
    place("e_notation.dbf");
    EXPECT_EQ(numbers("e_notation.dbf", 1), (std::vector<double>{0.1111049, -2500, 700, 0.0015, 12.5}));
}

TEST_F(OutsideTables, OnlyDbaseThreeVersionBytesOpen) {
    place("dbase4_memo.dbf");
    place("dbase4_memo.dbt");
    std::string err;
    EXPECT_FALSE(open_table("dbase4_memo.dbf", err));
    EXPECT_NE(err.find("not a dBASE III table (version byte 0x8B)"), std::string::npos) << err;
    // The same table under every version byte: dBASE III with and without memo open, the later
    // versions (same low bits, another memo layout) and other bytes do not.
    const std::string bytes = read("dbase4_memo.dbf");
    const struct {
        unsigned char version;
        bool opens;
    } cases[] = {{0x83, true}, {0x03, true}, {0x8B, false}, {0xCB, false}, {0xFB, false}, {0x0B, false}, {0x43, false},
                 {0xF5, false}, {0x30, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        std::string t = bytes;
        t[0] = static_cast<char>(c.version);
        write("V.DBF", t);
        write("V.DBT", read("dbase4_memo.dbt"));
        auto table = open_table("V.DBF", err);
        EXPECT_EQ(static_cast<bool>(table), c.opens) << err;
        if (!c.opens) {
            EXPECT_NE(err.find("not a dBASE III table (version byte 0x"), std::string::npos) << err;
        }
    }
}

// Records the header's count leaves out, and a record cut short at the end, are found when the
// table is opened; the records in use stay those the header and the file agree on.
TEST_F(OutsideTables, RecordsBeyondTheHeadersCountAreNoticed) {
    place("count_low.dbf");   // count 2, five whole records and the end-of-file mark
    const std::string five = read("count_low.dbf");
    const std::size_t hlen = 97, rlen = 12;
    ASSERT_EQ(five.size(), hlen + 5 * rlen + 1);
    auto with_count = [](std::string s, unsigned char n) {
        s[4] = static_cast<char>(n);
        return s;
    };
    const std::string records = five.substr(0, five.size() - 1);   // without the end-of-file mark
    struct Case {
        const char* what;
        std::string bytes;
        std::uint32_t in_use, beyond, cut;
        const char* warning;   // a part of it, "" for none
    };
    const Case cases[] = {
        {"count lower than the records", five, 2, 3, 0, "the header gives 2 records but the file holds 3 more whole records"},
        {"the same without the end mark", records, 2, 3, 0, "3 more whole records"},
        {"one record beyond", with_count(five, 4), 4, 1, 0, "1 more whole record after them"},
        {"count right", with_count(five, 5), 5, 0, 0, ""},
        {"count right, no end mark", with_count(records, 5), 5, 0, 0, ""},
        {"a record cut after the last one", with_count(records + "   6rek", 5), 5, 0, 7,
         "the file ends in a record cut short (7 of 12 bytes)"},
        {"a cut record and its end mark", with_count(records + "   6rek\x1A", 5), 5, 0, 7, "cut short (7 of 12"},
        {"both", records + "   6r", 2, 3, 5, "3 more whole records after them; the file ends in a record cut short (5"},
        {"count past the file, last record cut", with_count(five.substr(0, hlen + 4 * rlen + 3), 5), 4, 0, 3,
         "the header gives 5 records but the file holds 4; the file ends in a record cut short (3 of 12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("N.DBF", c.bytes);
        std::string err;
        auto t = open_table("N.DBF", err);
        ASSERT_TRUE(t) << err;
        EXPECT_EQ(t->record_count(), c.in_use);
        EXPECT_EQ(t->records_beyond_count(), c.beyond);
        EXPECT_EQ(t->cut_record_bytes(), c.cut);
        if (*c.warning)
            EXPECT_NE(t->warning().find(c.warning), std::string::npos) << t->warning();
        else
            EXPECT_EQ(t->warning(), "");
        EXPECT_EQ(t->warning().find("N.DBF"), std::string::npos) << "the caller names the table";
        std::uint32_t seen = 0;
        for (std::uint32_t r = 1; r <= t->record_count(); ++r) seen += t->go(r) && !t->at_end();
        EXPECT_EQ(seen, c.in_use);
    }
}

// The memo file is named as it is found on disk, in every message about it.
TEST_F(OutsideTables, MemoFileIsNamedAsFound) {
    std::string err;
    ASSERT_TRUE(DbfTable::create("C:\\M.DBF", {{"K", 'C', 2, 0}, {"T", 'M', 10, 0}}, err)) << err;
    {
        auto t = DbfTable::open("C:\\M.DBF", {}, err);
        ASSERT_TRUE(t) << err;
        ASSERT_TRUE(t->append_blank());
        ASSERT_TRUE(t->put(1, Value("a memo")));
        ASSERT_TRUE(t->close());
    }
    const std::string dbt = read("M.DBT");
    std::string dbf = read("M.DBF");
    // The record's memo pointer moved past the end of the memo file.
    const std::size_t pointer = dbf.size() - 1 - 10;
    dbf.replace(pointer, 10, "        99");
    box_.remove_host('C', "M.DBT");
    write("m.dbt", dbt);
    write("M.DBF", dbf);
    auto t = open_table("M.DBF", err);
    ASSERT_TRUE(t) << err;
    EXPECT_EQ(base_name(t->memo_path()), "m.dbt");
    t->go(1);
    EXPECT_FALSE(t->memo_text(t->memo_block(1)));
    EXPECT_EQ(t->error().rfind(t->memo_path() + ": memo block 99", 0), 0u) << t->error();
}

}  // namespace
}  // namespace qaro::test
