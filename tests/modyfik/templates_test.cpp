// The personnel module's template documents: the archive header copied when missing or, with the
// user's consent, replaced by the general RMUA template; contract forms only ever added.
#include "modyfik/templates.h"

#include "migration_fixture.h"

namespace qaro::test {
namespace {

// The three header texts differ, so reading kadry/nagarch.dok back shows which source ended up
// there: the company's own, MODYFIK\nagarch.dok, or MODYFIK\nagarch1.dok.
const char* const kCompanyHeader = "naglowek firmy";
const char* const kGeneralHeader = "naglowek ogolny";
const char* const kRmuaHeader = "naglowek RMUA";
const char* const kQuestion = "Czy zasta`pic` aktualny nagl`o`wek archiwum RMUA szablonem ogo`lnym ?";

class TemplatesTest : public MigrationTest {
protected:
    // A failed write is a fatal failure that returns from this helper only; the calling test keeps
    // running.
    void text(const std::string& rel, const std::string& bytes) {
        auto w = writer();
        w.text(rel, bytes);
        ASSERT_TRUE(w.ok()) << w.error();
    }
    // Reads the host file under QARO/ on drive C, so paths here use '/' where the written paths
    // use '\'.
    std::string read(const std::string& rel) { return sandbox_.read_host('C', "QARO/" + rel); }
    // Each contract form holds "nowy " plus its own name, so every copy can be told apart from the
    // company's version.
    void new_version_documents() {
        text("MODYFIK\\nagarch.dok", kGeneralHeader);
        text("MODYFIK\\nagarch1.dok", kRmuaHeader);
        for (const char* d : {"1umdziel.dok", "1umzlobc.dok", "1umzlpr.dok"}) text(std::string("MODYFIK\\") + d, "nowy " + std::string(d));
    }
    // The single private variable in rmua.xpf is enough to turn on the replacement question;
    // without the file an installed header is kept unasked.
    void rmua_settings() {
        VariableSet set;
        set.set("rmua_kod", Value("01"), Scope::Private);
        auto w = writer();
        w.variable_file("rmua.xpf", set);
        ASSERT_TRUE(w.ok()) << w.error();
    }
};

// `answers` are keys queued before the run; `asked` expects exactly one question and one wait.
struct HeaderCase {
    const char* name;
    bool header_installed;
    bool rmua_settings;
    std::vector<int> answers;
    const char* header_after;
    bool asked;
};

class ArchiveHeaderTest : public TemplatesTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ArchiveHeaderTest, HeaderIsCopiedKeptOrReplacedAndContractFormsOnlyAdded) {
    const HeaderCase& c = GetParam();
    new_version_documents();
    // The company's own 1umdziel.dok must survive unchanged while the two missing forms are added.
    text("kadry\\1umdziel.dok", "umowa firmy");
    if (c.header_installed) text("kadry\\nagarch.dok", kCompanyHeader);
    if (c.rmua_settings) rmua_settings();
    keys(c.answers);
    MigrationState st = state();
    copy_template_documents(st);

    EXPECT_EQ(read("kadry/nagarch.dok"), c.header_after);
    EXPECT_EQ(st.questions, c.asked ? std::vector<std::string>{kQuestion} : std::vector<std::string>{});
    EXPECT_EQ(waits(), c.asked ? 1u : 0u);
    EXPECT_EQ(read("kadry/1umdziel.dok"), "umowa firmy");
    EXPECT_EQ(read("kadry/1umzlobc.dok"), "nowy 1umzlobc.dok");
    EXPECT_EQ(read("kadry/1umzlpr.dok"), "nowy 1umzlpr.dok");
    EXPECT_TRUE(st.problems.empty());
}

// Enter and Esc both keep the company header; only 'T' replaces it with the text of nagarch1.dok.
// A missing header gets nagarch.dok without a question.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArchiveHeaderTest,
    ::testing::Values(HeaderCase{"MissingHeaderIsCopied", false, true, {}, kGeneralHeader, false},
                      HeaderCase{"HeaderKeptWithoutRmuaSettings", true, false, {}, kCompanyHeader, false},
                      HeaderCase{"DefaultAnswerKeepsTheHeader", true, true, {key::kEnter}, kCompanyHeader, true},
                      HeaderCase{"EscKeepsTheHeader", true, true, {key::kEsc}, kCompanyHeader, true},
                      HeaderCase{"YesReplacesTheHeader", true, true, {'T'}, kRmuaHeader, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Only nagarch.dok is present, so although settings and an installed header would allow the
// question, it is never put.
TEST_F(TemplatesTest, NothingIsCopiedOrAskedWithoutTheDocumentsToCopy) {
    // The new version ships no general RMUA template and no contract forms: no question, nothing new.
    text("MODYFIK\\nagarch.dok", kGeneralHeader);
    text("kadry\\nagarch.dok", kCompanyHeader);
    rmua_settings();
    MigrationState st = state();
    copy_template_documents(st);
    EXPECT_EQ(read("kadry/nagarch.dok"), kCompanyHeader);
    EXPECT_TRUE(st.questions.empty());
    EXPECT_FALSE(exists("kadry\\1umzlpr.dok"));
    EXPECT_TRUE(st.events.empty());
}

// With no kadry directory nothing is created, recorded or waited for.
TEST_F(TemplatesTest, WithoutThePersonnelDirectoryNoneIsCreated) {
    new_version_documents();
    MigrationState st = state();
    copy_template_documents(st);
    EXPECT_FALSE(exists("kadry"));
    EXPECT_TRUE(st.events.empty());
    EXPECT_EQ(waits(), 0u);
}

}  // namespace
}  // namespace qaro::test
