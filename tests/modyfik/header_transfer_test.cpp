// The declaration module's header completed with the tail of the master module's header.
#include "dictionary_fixture.h"
#include "modyfik/header_transfer.h"
#include "library/cipher.h"

namespace qaro::test {
namespace {

class HeaderTransferTest : public DictionaryTest {
protected:
    // Writes master.xpf with the given header and one more pik variable, so the test can show that
    // pomost does not receive it.
    void master(const Value& header) {
        VariableSet m;
        m.set("pikheader", header, Scope::Public);
        m.set("pik_drukarka", Value("LPT1"), Scope::Public);
        variable_file("master.xpf", m);
    }
    void pomost(const Value& header) {
        VariableSet p;
        p.set("pikheader", header, Scope::Public);
        p.set("pik_kolor", Value(2), Scope::Public);
        variable_file("pomost.xpf", p);
    }
    // The stored header is encrypted; SZYFR turns it back into readable text for comparison.
    std::string pomost_header() { return SZYFR(read_variables("pomost.xpf").get("pikheader").text()); }
};

TEST_F(HeaderTransferTest, DeclarationHeaderGetsTheMasterTail) {
    struct Case {
        const char* master;
        const char* pomost;
        const char* expected;
    };
    // The tail is the master header from its first ", " on, appended to pomost's header unless
    // pomost already ends with it; with no ", " the whole master header is appended directly, so
    // "AB" gives "CAB".
    const std::vector<Case> cases = {
        {"A, B", "C", "C, B"},
        {"A, B", "C, B", "C, B"},    // already completed
        {"AB", "C", "CAB"},          // no comma and blank: the whole header is the tail
        {"A, B, D", "C", "C, B, D"}, // from the first comma on
        {"A,B, D", "C", "C, D"},     // a comma without a blank does not count
        {"System qaroVORANTA program MASTER, Biuro Rachunkowe /wer. 26.10", "System qaroVORANTA program POMOST",
         "System qaroVORANTA program POMOST, Biuro Rachunkowe /wer. 26.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master + std::string(" / ") + c.pomost);
        master(Value(ZASZYFR(c.master)));
        pomost(Value(ZASZYFR(c.pomost)));
        const std::string master_bytes = bytes("master.xpf");
        MigrationState st = dictionary_state();
        EXPECT_TRUE(ZMIEN_PIKHEADER(st));
        EXPECT_EQ(pomost_header(), c.expected);
        // The master file is only read, never written.
        EXPECT_EQ(bytes("master.xpf"), master_bytes);
    }
    // pomost keeps its own pik variables only; master's do not move into it.
    VariableSet after = read_variables("pomost.xpf");
    // Pomost ends with exactly its own two variables, and the header is not left behind in the
    // session variables.
    EXPECT_EQ(after.get("pik_kolor"), Value(2));
    EXPECT_FALSE(after.has("pik_drukarka"));
    EXPECT_EQ(after.size(), 2u);
    EXPECT_FALSE(variables().has("pikheader"));
    EXPECT_EQ(waits(), 0u);
}

TEST_F(HeaderTransferTest, MissingFilesAreNamed) {
    struct Case {
        bool has_master;
        bool has_pomost;
        const char* message;
    };
    // Each case expects a single message naming every missing file; the step still returns true.
    const std::vector<Case> cases = {
        {false, false, "Brak plików: \"MASTER.XPF\" i \"POMOST.XPF\""},
        {false, true, "Brak pliku: \"MASTER.XPF\""},
        {true, false, "Brak pliku: \"POMOST.XPF\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs().remove_file("master.xpf");
        fs().remove_file("pomost.xpf");
        if (c.has_master) master(Value(ZASZYFR("A, B")));
        if (c.has_pomost) pomost(Value(ZASZYFR("C")));
        const std::size_t before = waits();
        MigrationState st = dictionary_state();
        EXPECT_TRUE(ZMIEN_PIKHEADER(st));
        EXPECT_EQ(waits() - before, 1u);
        EXPECT_NE(con_->waits.back().find(c.message), std::string::npos) << con_->waits.back();
        // A missing pomost.xpf is not created.
        EXPECT_EQ(exists("pomost.xpf"), c.has_pomost);
        if (c.has_pomost) {
            EXPECT_EQ(pomost_header(), "C");
        }
    }
}

TEST_F(HeaderTransferTest, DamagedFileOrHeaderThatIsNoTextChangesNothing) {
    struct Case {
        const char* name;
        const char* damaged;   // the file written with garbage, or nullptr
        Value master_header;
        Value pomost_header;
        std::size_t messages;
    };
    // A damaged file gives one message; a header that is not text, or a pomost without a header,
    // is skipped silently; in every case pomost stays byte-for-byte the same.
    const std::vector<Case> cases = {
        {"damaged pomost", "pomost.xpf", Value(ZASZYFR("A, B")), Value(), 1},
        {"damaged master", "master.xpf", Value(), Value(ZASZYFR("C")), 1},
        {"master header not a text", nullptr, Value(7), Value(ZASZYFR("C")), 0},
        {"pomost without a header of its own", nullptr, Value(ZASZYFR("A, B")), Value(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        master(c.master_header);
        pomost(c.pomost_header);
        // Overwrites the chosen file with a truncated body so that it cannot be read.
        if (c.damaged) put_bytes(c.damaged, "QXPF\x01 torn");
        const std::string pomost_bytes = bytes("pomost.xpf");
        const std::size_t before = waits();
        MigrationState st = dictionary_state();
        EXPECT_TRUE(ZMIEN_PIKHEADER(st));
        EXPECT_EQ(bytes("pomost.xpf"), pomost_bytes);
        EXPECT_EQ(waits() - before, c.messages);
        if (c.damaged) {
            EXPECT_TRUE(shown(std::string("Nie można odczytać pliku \"") + c.damaged + "\"")) << screens();
        }
    }
}

}  // namespace
}  // namespace qaro::test
