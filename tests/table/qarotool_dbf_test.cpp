// qarotool dbf on a table of an independent implementation and on a damaged one.
#include <cstdio>
#include <sys/wait.h>

#include "support/fixtures.h"
#include "table_test_support.h"

namespace qaro::test {
namespace {

int run(const std::string& cmd, std::string& out) {
    out.clear();
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int st = pclose(p);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(QarotoolDbf, ListsStructureRecordsAndDeletions) {
    const std::string tool = std::string(QARO_BIN_DIR) + "/qarotool";
    ASSERT_TRUE(fixtures_present({"t_types.dbf", "t_types.dbt"}));
    const std::string table = fixture_path("t_types.dbf");
    std::string out;
    ASSERT_EQ(run(tool + " dbf " + table, out), 0) << out;
    EXPECT_NE(out.find("field 2 AMOUNT N 10 2\n"), std::string::npos);
    EXPECT_NE(out.find("record 4 deleted NAME=[DELTA     ] AMOUNT=5.50 QTY=1 BORN=20240229 ACTIVE=T "
                       "NOTES=[Memo of a deleted record]\n"),
              std::string::npos);
    // Texts are shown in code page 852 by default (0x82 is é there); --cp raw shows the byte.
    EXPECT_NE(out.find("record 6 NAME=[CAFé      ] AMOUNT=9999999.99 QTY=-9999"), std::string::npos) << out;
    ASSERT_EQ(run(tool + " dbf " + table + " --cp raw", out), 0) << out;
    EXPECT_NE(out.find("record 6 NAME=[CAF\\x82      ] AMOUNT=9999999.99 QTY=-9999"), std::string::npos);
    ASSERT_EQ(run(tool + " dbf " + table + " --json", out), 0);
    EXPECT_NE(out.find("{\"recno\":4,\"deleted\":true,\"fields\":{\"NAME\":\"DELTA     \",\"AMOUNT\":5.50,"
                       "\"QTY\":1,\"BORN\":\"20240229\",\"ACTIVE\":true,\"NOTES\":\"Memo of a deleted record\"}}\n"),
              std::string::npos);
}

TEST(QarotoolDbf, DamagedTableExitsWithOne) {
    Sandbox box;
    const std::string tool = std::string(QARO_BIN_DIR) + "/qarotool";
    ASSERT_TRUE(fixtures_present({"t_index.dbf"}));
    std::FILE* in = std::fopen(fixture_path("t_index.dbf").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    char buf[300];
    std::size_t n = std::fread(buf, 1, sizeof buf, in);
    std::fclose(in);
    box.write_host('C', "CUT.DBF", std::string(buf, n));
    box.write_host('C', "JUNK.DBF", "not a table at all, but long enough to hold a header");
    std::string out;
    EXPECT_EQ(run(tool + " dbf " + box.host('C', "CUT.DBF") + " 2>&1", out), 1);
    EXPECT_NE(out.find("damaged table"), std::string::npos) << out;
    EXPECT_NE(out.find("record 15 KEY=[AB      ]"), std::string::npos);   // the records that are there
    EXPECT_EQ(run(tool + " dbf " + box.host('C', "JUNK.DBF") + " 2>&1", out), 1);
    EXPECT_NE(out.find("not a dBASE III table"), std::string::npos) << out;
}

// Every line of --json output parses as JSON (checked by python3's json module, which refuses
// bare asterisks, NaN and unbalanced quoting).
bool all_json(const std::string& out, std::string& why) {
    Sandbox box;
    box.write_host('C', "OUT.JSONL", out);
    return run("/usr/bin/python3 -c 'import json,sys\nfor l in open(sys.argv[1]): json.loads(l)' " +
                   box.host('C', "OUT.JSONL") + " 2>&1",
               why) == 0;
}

// Tables other programs wrote: numbers with fewer decimals than declared and in E-notation show
// their values, plainly and as JSON numbers; a later dBASE version is refused; records beyond the
// header's count are named.
TEST(QarotoolDbf, TablesOfOtherWriters) {
    const std::string tool = std::string(QARO_BIN_DIR) + "/qarotool";
    struct Case {
        const char* table;
        int code;
        std::vector<std::string> plain;   // parts of the plain listing (and its error lines)
        std::vector<std::string> json;    // parts of the JSON listing
    };
    const Case cases[] = {
        {"gdal_n24_15.dbf", 0,
         {"record 1 ID=1 NAME=[Warszawa  ] AREA=328239523.00000000000000\n", "AREA=0.500000000000000\n",
          "AREA=-12.250000000000000\n"},
         {"\"AREA\":328239523.00000000000000}", "\"AREA\":0.500000000000000}"}},
        {"e_notation.dbf", 0,
         {"record 1 NR=1 WART=0.11110490000\n", "record 2 NR=2 WART=-2500.00000000000\n", "WART=0.00150000000\n"},
         {"\"WART\":0.11110490000}", "\"WART\":-2500.00000000000}"}},
        {"count_low.dbf", 1,
         {"record 2 NR=2 NAZWA=[rekord2 ]\n",
          "qarotool dbf: " + outside_fixture_path("count_low.dbf") +
              ": damaged table: the header gives 2 records but the file holds 3 more whole records after them\n"},
         {"{\"recno\":2,"}},
        {"dbase4_memo.dbf", 1,
         {"qarotool dbf: " + outside_fixture_path("dbase4_memo.dbf") + ": not a dBASE III table (version byte 0x8B)\n"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        const std::string table = outside_fixture_path(c.table);
        ASSERT_FALSE(read_outside_fixture(c.table).empty());
        std::string out, why;
        EXPECT_EQ(run(tool + " dbf " + table + " 2>&1", out), c.code) << out;
        for (const auto& part : c.plain) EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
        EXPECT_EQ(out.find("**"), std::string::npos) << out;
        EXPECT_EQ(out.find(table + ": " + table), std::string::npos) << "the path once: " << out;
        EXPECT_EQ(run(tool + " dbf " + table + " --json 2>/dev/null", out), c.code) << out;
        for (const auto& part : c.json) EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
        EXPECT_TRUE(all_json(out, why)) << why << "\n" << out;
    }
}

// Several damaged memos are named each, under the memo file's name as found on disk.
TEST(QarotoolDbf, EveryDamagedMemoIsNamed) {
    Sandbox box;
    const std::string tool = std::string(QARO_BIN_DIR) + "/qarotool";
    ASSERT_TRUE(fixtures_present({"t_types.dbf", "t_types.dbt"}));
    std::string dbf = read_fixture("t_types.dbf");
    const std::string dbt = read_fixture("t_types.dbt");
    // NOTES is the last field of each record (10 bytes); records 1 and 3 point far past the end.
    const std::size_t hlen = static_cast<unsigned char>(dbf[8]) | static_cast<unsigned char>(dbf[9]) << 8;
    const std::size_t rlen = static_cast<unsigned char>(dbf[10]) | static_cast<unsigned char>(dbf[11]) << 8;
    for (std::size_t r : {1u, 3u}) dbf.replace(hlen + r * rlen - 10, 10, "      9999");
    box.write_host('C', "T.DBF", dbf);
    box.write_host('C', "t.dbt", dbt);
    std::string out;
    EXPECT_EQ(run(tool + " dbf " + box.host('C', "T.DBF") + " 2>&1 >/dev/null", out), 1);
    const std::string memo = box.host('C', "t.dbt");
    for (const char* rec : {"record 1,", "record 3,"})
        EXPECT_NE(out.find("damaged memo: " + memo + ": memo block 9999 lies past the end of the memo file (" +
                           rec + " field NOTES)"),
                  std::string::npos)
            << rec << "\n" << out;
    EXPECT_EQ(out.find(".DBT"), std::string::npos) << out;
}

}  // namespace
}  // namespace qaro::test
