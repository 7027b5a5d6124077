/*
 * Tests KONWMAIN, which takes a legacy variable file from a sandboxed C: drive and writes it out
 * as a current variable file. Each test puts bytes in place through the XinstalSandbox, calls
 * KONWMAIN with an input name, an optional output name and a messages switch, and checks the
 * returned ConversionResult. The written file is then read back through restore_variables and
 * compared as a listing. The sandbox also records key waits and screen text, so tests check which
 * messages appear and how many waits happen. The cases cover path and extension rules, duplicate
 * and skipped records, files with no variables, missing, already-current and unwritable files, and
 * the shared variable set being emptied.
 */
#include "xinstal/legacy_conversion.h"

#include "mem_builder.h"
#include "variable_files/variable_store.h"
#include "values/variable_text.h"
#include "support/fixtures.h"
#include "xinstal/legacy_reader.h"
#include "xinstal_sandbox.h"

namespace qaro {
namespace {

using test::mem_file;
using test::mem_logical;
using test::mem_number;
using test::mem_text;

class Conversion : public test::XinstalSandbox {
protected:
    // The variables of a current file as "NAME T VALUE" lines in name order, or "unreadable".
    std::string saved(const std::string& dos_path) {
        VariableSet set;
        std::string error;
        if (!restore_variables(dos_path, &error, set)) return "unreadable: " + error;
        std::string s;
        for (auto* v : set.all()) s += variable_line(*v) + "\n";
        return s;
    }
    // Passed as the messages switch to turn messages off. Calls without a third argument use
    // KONWMAIN's default, which shows messages, as the missing-file test shows.
    const Value kOff = Value(false);
};

TEST_F(Conversion, NameWithoutDotReadsMemAndWritesXpfBeside) {
    // "C:\\" names the sandbox root, so "DATA\\CONFIG.MEM" here is the file that KONWMAIN reaches
    // as "C:\\DATA\\CONFIG.MEM".
    put("DATA\\CONFIG.MEM", mem_file(mem_text("FIRMA", "Alfa\r\nBeta") + mem_number("STAWKA", 18.5) +
                                     mem_logical("SIEC", 1)));
    // The name has no extension, so ".MEM" is added. With an empty output Value, the output goes
    // beside the input with ".XPF".
    EXPECT_EQ(KONWMAIN(Value("C:\\DATA\\CONFIG"), Value(), kOff), ConversionResult::Converted);
    // The lines come in name order, so SIEC comes before STAWKA even though the file stores it
    // last. CR LF prints as \x0D\x0A.
    EXPECT_EQ(saved("C:\\DATA\\CONFIG.XPF"), "FIRMA C \"Alfa\\x0D\\x0ABeta\"\nSIEC L T\nSTAWKA N 18.5\n");
    EXPECT_TRUE(exists("DATA\\CONFIG.MEM"));   // KONWMAIN itself never deletes
    EXPECT_TRUE(waits().empty());
}

TEST_F(Conversion, DotInDirectoryNameStillGetsMemExtension) {
    // Only the last path part decides whether an extension is present, so the dot in "A.B" does
    // not stop ".MEM" from being added.
    put("A.B\\CONFIG.MEM", mem_file(mem_number("N", 1)));
    EXPECT_EQ(KONWMAIN(Value("C:\\A.B\\CONFIG"), Value(), kOff), ConversionResult::Converted);
    EXPECT_EQ(saved("C:\\A.B\\CONFIG.XPF"), "N N 1\n");
}

TEST_F(Conversion, HarbourFileConvertsToTheSameValuesTheReaderGives) {
    ASSERT_TRUE(test::fixtures_present({"mem_types.mem"}));
    put("TYPES.MEM", test::read_fixture("mem_types.mem"));
    // This uses the same mem_types fixture that the reader is checked against, so the conversion
    // must keep the reader's values, with the sorted listing below.
    EXPECT_EQ(KONWMAIN(Value("C:\\TYPES.MEM"), Value("C:\\OUT.XPF"), kOff), ConversionResult::Converted);
    EXPECT_EQ(saved("C:\\OUT.XPF"),
              "L_EMPTYC C \"\"\nM_FALSE L F\nN_TRUE L T\nO_NODATE D EMPTY\nP_DATE D 20000101\n"
              "Q_DEC N 3.14159\nR_NUM N 42\nS_CHAR C \"Hello, World\"\n");
}

TEST_F(Conversion, LaterRecordOfTheSameNameWinsAndDeskTopIsNotWritten) {
    // In the reader both X records are read. The conversion keeps the later one and leaves
    // ODESKTOP out.
    put("X.MEM", mem_file(mem_number("X", 1) + mem_number("ODESKTOP", 5) + mem_number("X", 2)));
    EXPECT_EQ(KONWMAIN(Value("C:\\X.MEM"), Value(), kOff), ConversionResult::Converted);
    EXPECT_EQ(saved("C:\\X.XPF"), "X N 2\n");
}

TEST_F(Conversion, VariableSetIsEmptiedBeforeAndAfter) {
    // This variable is already in the shared set before the call. It must neither be written nor
    // remain afterwards.
    variables().set("_dokad", Value("C:\\QARO\\"));
    put("V.MEM", mem_file(mem_number("A", 1)));
    EXPECT_EQ(KONWMAIN(Value("C:\\V.MEM"), Value(), kOff), ConversionResult::Converted);
    EXPECT_EQ(saved("C:\\V.XPF"), "A N 1\n");   // the caller's variable is not written
    EXPECT_EQ(variables().size(), 0u);
}

TEST_F(Conversion, NoVariableMeansNoOutputAndAnExistingOneUntouched) {
    // A file holding only the end-of-file byte gives NoVariables, and no .XPF is created.
    put("EMPTY.MEM", "\x1A");
    EXPECT_EQ(KONWMAIN(Value("C:\\EMPTY.MEM"), Value(), kOff), ConversionResult::NoVariables);
    EXPECT_FALSE(exists("EMPTY.XPF"));

    // The reader skips a record with type byte 0xC1, so this file also yields nothing. The
    // existing output is kept as it is.
    put("UNKNOWN.MEM", mem_file(test::mem_record("ARR", 0xC1, 0, std::string(8, 'x'))));
    put("UNKNOWN.XPF", "old content");
    EXPECT_EQ(KONWMAIN(Value("C:\\UNKNOWN.MEM"), Value(), kOff), ConversionResult::NoVariables);
    EXPECT_EQ(get("UNKNOWN.XPF"), "old content");
}

TEST_F(Conversion, OntoItsOwnPath) {
    // Input and output are the same path, so the legacy file is replaced by its current form.
    put("SPEC\\PODATEK.PLT", mem_file(mem_number("PROG", 85528)));
    EXPECT_EQ(KONWMAIN(Value("C:\\SPEC\\PODATEK.PLT"), Value("C:\\SPEC\\PODATEK.PLT"), kOff),
              ConversionResult::Converted);
    EXPECT_TRUE(is_current_variable_file("C:\\SPEC\\PODATEK.PLT"));
    EXPECT_EQ(saved("C:\\SPEC\\PODATEK.PLT"), "PROG N 85528\n");

    // A current file is never read as legacy: a second conversion leaves it byte for byte.
    const std::string once = get("SPEC\\PODATEK.PLT");
    // The file is current now, so it is recognised as such and not converted again.
    EXPECT_EQ(KONWMAIN(Value("C:\\SPEC\\PODATEK.PLT"), Value("C:\\SPEC\\PODATEK.PLT"), kOff),
              ConversionResult::AlreadyCurrent);
    EXPECT_EQ(get("SPEC\\PODATEK.PLT"), once);

    // Nothing read: the file keeps its legacy content.
    put("SPEC\\ZAS.ZUS", "\x1A");
    // In place with nothing read, the legacy bytes are not overwritten.
    EXPECT_EQ(KONWMAIN(Value("C:\\SPEC\\ZAS.ZUS"), Value("C:\\SPEC\\ZAS.ZUS"), kOff),
              ConversionResult::NoVariables);
    EXPECT_EQ(get("SPEC\\ZAS.ZUS"), "\x1A");
}

TEST_F(Conversion, RecordsBeforeACutShortRecordAreConverted) {
    // There is no mem_file wrapper, so there is no end-of-file byte. The third record claims 900
    // value bytes but has only ten. The two records before it are still converted.
    put("CUT.MEM", mem_number("A", 1) + mem_logical("B", 0) + test::mem_record("T", 0xC3, 900, "only a bit"));
    EXPECT_EQ(KONWMAIN(Value("C:\\CUT.MEM"), Value(), kOff), ConversionResult::Converted);
    EXPECT_EQ(saved("C:\\CUT.XPF"), "A N 1\nB L F\n");
}

TEST_F(Conversion, EmptyNameShowsItsMessageAndWaitsForAKey) {
    struct Case {
        // waits is the expected number of key waits and message says whether the empty-name text
        // appears. An empty Value as the switch behaves as on, like true.
        Value name, messages;
        std::size_t waits;
        bool message;
    } cases[] = {
        {Value(), Value(), 2, true},          {Value(""), Value(true), 2, true},
        {Value("   "), Value(1), 2, true},    // a non-logical switch counts as true
        {Value(5), Value(false), 1, false},   // off: only the key wait
    };
    for (auto& c : cases) {
        // Both recorders are cleared so each case counts only its own waits and screen text.
        waits().clear();
        reset_screen_kit();
        EXPECT_EQ(KONWMAIN(c.name, Value(), c.messages), ConversionResult::EmptyName);
        EXPECT_EQ(waits().size(), c.waits);
        EXPECT_EQ(shown("Pusta nazwa pliku *.MEM!"), c.message);
    }
}

TEST_F(Conversion, MissingFileIsReportedWhenMessagesAreOn) {
    // The message quotes the path exactly as given and waits once for a key.
    EXPECT_EQ(KONWMAIN(Value("C:\\NONE.MEM")), ConversionResult::MissingFile);
    EXPECT_TRUE(shown("File C:\\NONE.MEM nie istnieje!"));
    EXPECT_EQ(waits().size(), 1u);
    waits().clear();
    // Messages are off here, so there is no wait. The name without an extension is still reported
    // missing, and no output is created.
    EXPECT_EQ(KONWMAIN(Value("C:\\NONE"), Value(), kOff), ConversionResult::MissingFile);
    EXPECT_TRUE(waits().empty());
    EXPECT_FALSE(exists("NONE.XPF"));
}

TEST_F(Conversion, OutputThatCannotBeWrittenIsReportedNotPassedOff) {
    put("S.MEM", mem_file(mem_number("A", 1)));
    put("S.XPF", "read-only old file");
    // The read-only attribute makes the save fail, so the result is SaveFailed rather than
    // Converted.
    ASSERT_TRUE(fs().set_attributes("C:\\S.XPF", attr::kReadOnly));
    EXPECT_EQ(KONWMAIN(Value("C:\\S.MEM")), ConversionResult::SaveFailed);
    // The message names the output path that could not be written.
    EXPECT_TRUE(shown("C:\\S.XPF"));
    EXPECT_EQ(get("S.XPF"), "read-only old file");
    // The variable set is emptied on this failure path too.
    EXPECT_EQ(variables().size(), 0u);
}

}  // namespace
}  // namespace qaro
