// Hostile packages, a full disk and a removed medium, through the real qarovor: every failure is
// shown with the file it concerns (an unattended run shows plain letters, without Polish ones), the run ends as aborted (exit code 2, closing box and last
// line saying so) and nothing outside the system directory changes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>

#include "hostile_media.h"
#include "scenario.h"

namespace qaro::scenario {
namespace {

const std::vector<std::string> kUnattended = {"K", "B", "C:\\QARO", "", "P"};
// User name, then any message and the closing box.
const std::vector<std::string> kKeys = {"\"Firma\"", "ENTER", "ENTER", "ENTER", "ENTER", "ENTER"};

std::string repeat(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += piece;
    return s;
}

class HostileTest : public ::testing::Test {
protected:
    // The sample CD is written once for all these tests and copied into each machine's D:.
    static void SetUpTestSuite() {
        cd_cache_ = test::make_temp_dir("qaro-hostile-cd").string();
        cd_made_ = run({bin("qarotool"), "sample-medium", cd_cache_ + "/d"}, cd_cache_).exit_code == 0;
    }
    static void TearDownTestSuite() {
        test::remove_tree(cd_cache_);
    }
    void SetUp() override {
        ASSERT_TRUE(cd_made_);
        fsys::copy(cd_cache_ + "/d", m.cd(), fsys::copy_options::recursive | fsys::copy_options::overwrite_existing);
        sample_ = read_file(m.cd("QAROVOR.DAT"));
    }

    PackageImage sample() { return PackageImage(sample_); }
    void put_package(const std::string& bytes) { write_file(m.cd("QAROVOR.DAT"), bytes); }

    // Every file and directory of the machine outside the system directory C:\QARO, with a
    // digest of its content; the key script and screen dumps of the run are left out.
    std::map<std::string, std::size_t> outside() const {
        std::map<std::string, std::size_t> out;
        for (auto& e : fsys::recursive_directory_iterator(m.root())) {
            std::string rel = fsys::relative(e.path(), m.root()).string();
            if (rel == "c/QARO" || rel.rfind("c/QARO/", 0) == 0 || rel == "keys.txt" || rel == "screens.txt" ||
                rel.find(".qaro-run-output") != std::string::npos)
                continue;
            out[rel] = e.is_directory() ? 0 : std::hash<std::string>{}(read_file(e.path())) | 1;
        }
        return out;
    }

    // Runs the unattended installation expecting an abort; checks what every abort must show.
    Result install_aborted(const std::string& message) {
        auto before = outside();
        auto r = m.install(kUnattended, kKeys);
        EXPECT_EQ(r.exit_code, 2) << r.output << m.screens();
        std::string screens = m.screens();
        EXPECT_NE(screens.find(message), std::string::npos) << screens;
        EXPECT_NE(screens.find("Instalacja systemu »qaroVORANTA« zostala przerwana."), std::string::npos);
        EXPECT_EQ(screens.find("zostala zakonczona."), std::string::npos);
        EXPECT_NE(r.output.find("qarovor: installation aborted: "), std::string::npos) << r.output;
        EXPECT_EQ(outside(), before);
        // Whatever was staged is gone again, torn or whole.
        EXPECT_FALSE(fsys::exists(m.c("QARO/_VOR_BAZ")));
        for (auto& e : fsys::directory_iterator(m.c("QARO")))
            EXPECT_EQ(e.path().filename().string().rfind("~Q", 0), std::string::npos) << e.path();
        return r;
    }

    Machine m;
    std::string sample_;   // the sample CD's package as written
    static inline std::string cd_cache_;
    static inline bool cd_made_ = false;
};

// Archives inside the package: the batch's unpacker fails, which is a failed installation.
TEST_F(HostileTest, ArchivesTheUnpackerRefuses) {
    struct Case {
        const char* what;
        std::string archive;       // staged as $m.rar
        const char* reason;        // on screen
    };
    const Case cases[] = {
        {"not an archive", "MZ this is no archive at all", "brak archiwum lub nie mozna go odczytac"},
        {"damaged ZIP", zip_archive({{"EXE/MAST.EXE", std::string(5000, 'x')}}).substr(0, 40),
         "archiwum jest uszkodzone lub zawiera niedozwolony plik"},
        {"tar a thousand directories deep", tar_archive({{repeat("a/", 1000) + "deep.txt", "deep"}}),
         "archiwum jest uszkodzone lub zawiera niedozwolony plik"},
        {"path of 300 characters", tar_archive({{repeat("LONGNAME9/", 30) + "X.TXT", "long"}}),
         "archiwum jest uszkodzone lub zawiera niedozwolony plik"},
        {"escaping path", tar_archive({{"../../../../ESCAPED.TXT", "out"}, {"EXE/MAST.EXE", "in"}}),
         "archiwum jest uszkodzone lub zawiera niedozwolony plik"},
        {"device name", tar_archive({{"EXE/CON.EXE", "device"}}), "archiwum jest uszkodzone lub zawiera niedozwolony plik"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        fsys::remove_all(m.c("QARO"));
        auto image = sample();
        image.replace("_VOR_BAZ\\MASTER.0", c.archive);
        put_package(image.bytes());
        m.clear_screens();
        auto start = std::chrono::steady_clock::now();
        auto r = install_aborted("Blad rozpakowania archiwum \"C:\\QARO\\_VOR_BAZ\\$m.rar\":");
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 30.0);
        EXPECT_NE(m.screens().find(c.reason), std::string::npos) << m.screens();
        EXPECT_NE(r.output.find("the unpacking batch bis.bat failed: C:\\QARO\\_VOR_BAZ\\$m.rar"), std::string::npos)
            << r.output;
        EXPECT_FALSE(fsys::exists(m.root() + "/ESCAPED.TXT"));
    }
}

TEST_F(HostileTest, BatchLeavingTheSystemDirectoryIsRefused) {
    write_file(m.c("OTHER/DANE.DBF"), "another company's data");
    auto image = sample();
    std::string original = image.data("_VOR_BAZ\\XFBIS.BAT");
    image.replace("_VOR_BAZ\\XFBIS.BAT", "@echo off\r\ncopy _VOR_BAZ\\WINRAR.EXE C:\\..\\..\\PWNED.TXT\r\n"
                                         "del D:\\readme\r\ndel C:\\OTHER\\DANE.DBF\r\necho x > A:\\X.TXT\r\n" +
                                             original);
    put_package(image.bytes());
    auto r = install_aborted("Plik wsadowy instalacji siega poza swoj katalog:");
    EXPECT_NE(m.screens().find("copy _VOR_BAZ\\WINRAR.EXE C:\\..\\..\\PWNED.TXT"), std::string::npos) << m.screens();
    EXPECT_NE(r.output.find("was refused a command outside its directory"), std::string::npos) << r.output;
    EXPECT_EQ(read_file(m.cd("readme")).empty(), false);
    EXPECT_EQ(read_file(m.c("OTHER/DANE.DBF")), "another company's data");
}

// The copy of the system taken before an update is out of the batch's reach, although it lies
// inside the system directory.
TEST_F(HostileTest, BatchTouchingTheCopyBeforeTheUpdateIsRefused) {
    const std::string marker = "state finished\r\ncopy yes\r\nby qarovor\r\ntaken 20261026 10:00:00\r\n";
    write_file(m.c("QARO/_VOR_KOP/STAN.TXT"), marker);
    auto image = sample();
    std::string original = image.data("_VOR_BAZ\\XFBIS.BAT");
    image.replace("_VOR_BAZ\\XFBIS.BAT", "@echo off\r\ndel C:\\QARO\\_VOR_KOP\\STAN.TXT\r\n" + original);
    put_package(image.bytes());
    install_aborted("Plik wsadowy instalacji siega poza swoj katalog:");
    EXPECT_EQ(read_file(m.c("QARO/_VOR_KOP/STAN.TXT")), marker);
}

// Members of the package whose stored length or position run past its end: one claims 100 MiB,
// and a package cut short (its length and checksum made to match) ends inside a member.
TEST_F(HostileTest, PackageMembersPastTheEnd) {
    auto claiming = PackageImage::with_length(sample().bytes(), "_VOR_BAZ\\MASTER.0", 100u << 20);
    auto image = sample();
    image.move_to_end("_VOR_BAZ\\MASTER.0");
    std::string whole = image.bytes();
    auto cut = PackageImage::seal(whole.substr(0, whole.size() - 100));
    for (auto* bytes : {&claiming, &cut}) {
        fsys::remove_all(m.c("QARO"));
        put_package(*bytes);
        m.clear_screens();
        auto r = install_aborted("wykracza poza koniec pliku \"QAROVOR.DAT\".");
        EXPECT_NE(m.screens().find("Plik \"_VOR_BAZ\\MASTER.0\" w pakiecie instalacyjnym"), std::string::npos) << m.screens();
        EXPECT_NE(r.output.find("staging failed: _VOR_BAZ\\MASTER.0: its length or position runs past the end"),
                  std::string::npos)
            << r.output;
    }
}

// Drive C: is a 2 MiB disk (tmpfs). A staged member larger than that, and a ZIP bomb that the
// unpacker would expand to 64 MiB, are refused before a byte is written; the disk stays as free
// as it was.
TEST_F(HostileTest, SmallDiskIsNeverFilled) {
    SmallDrive drive(m.c(), "2m");
    if (!drive.mounted())
        GTEST_SKIP() << "mounting a 2 MiB tmpfs is not permitted here; the unit tests with a reported free space "
                        "(ExtractionSafetyTest, UnpackerLimitsTest) cover the same checks";
    auto free_space = [&] { return fsys::space(m.c()).available; };
    auto empty = free_space();

    auto big = sample();
    std::string noise(3 << 20, '\0');
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    big.replace("_VOR_BAZ\\XBAZY", noise);
    put_package(big.bytes());
    install_aborted("Za malo miejsca na dysku dla pliku");
    EXPECT_NE(m.screens().find("\"C:\\QARO\\_VOR_BAZ\\$y.rar\":"), std::string::npos) << m.screens();
    EXPECT_GE(free_space() + (64 << 10), empty);

    fsys::remove_all(m.c("QARO"));
    auto bomb = sample();
    bomb.replace("_VOR_BAZ\\MASTER.0", zip_archive({{"EXE/BOMB.DAT", std::string(64 << 20, '\0')}}));
    // Only the bomb is unpacked, so that whatever else the batch would unpack does not count.
    bomb.replace("_VOR_BAZ\\XFBIS.BAT", "@echo off\r\nwinrar x -y -o+ -ibck _VOR_BAZ\\$m.rar\r\n");
    put_package(bomb.bytes());
    m.clear_screens();
    auto r = install_aborted("Za malo miejsca na dysku przy rozpakowaniu archiwum");
    EXPECT_NE(m.screens().find("plik \"C:\\QARO\\EXE\\BOMB.DAT\""), std::string::npos) << m.screens();
    EXPECT_NE(m.screens().find("potrzeba 67108864 bajtow"), std::string::npos) << m.screens();
    EXPECT_NE(r.output.find("not enough disk space"), std::string::npos) << r.output;
    EXPECT_FALSE(fsys::exists(m.c("QARO/EXE/BOMB.DAT")));
    EXPECT_GE(free_space() + (64 << 10), empty);
}

// A run killed while replacing files leaves temporary files of our naming; the next run and
// the clean-up remove them, and nothing else.
TEST_F(HostileTest, LeftoversOfAnInterruptedRunAreRemoved) {
    auto r = m.install(kUnattended, kKeys);
    ASSERT_EQ(r.exit_code, 1) << r.output;
    write_file(m.c("QARO/~Q1A2B3C.TMP"), "torn table");
    write_file(m.c("QARO/~QFFFFFF.TMP"), "torn variable file");
    write_file(m.c("QARO/~QNOTOURS.TMP"), "not ours");
    r = m.install(kUnattended, {"ENTER", "ENTER"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_FALSE(fsys::exists(m.c("QARO/~Q1A2B3C.TMP")));
    EXPECT_FALSE(fsys::exists(m.c("QARO/~QFFFFFF.TMP")));
    EXPECT_EQ(read_file(m.c("QARO/~QNOTOURS.TMP")), "not ours");
}

TEST_F(HostileTest, RunLogForSupport) {
    std::string log = m.root() + "/support.log";
    auto before = outside();
    std::vector<std::string> argv = {bin("qarovor"), "K", "B", "C:\\QARO", "", "P"};
    write_file(m.root() + "/keys.txt", "\"Firma\"\nENTER\nENTER\n");
    auto r = run(argv, m.cd(),
                 {{"QARO_DRIVES", "C=" + m.c() + ";D=" + m.cd() + ";A=" + m.a()},
                  {"QARO_KEYS", m.root() + "/keys.txt"},
                  {"QARO_TODAY", "20261211"},
                  {"QARO_LOG", log}});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("qarovor: installation completed in C:\\QARO\\\n"), std::string::npos) << r.output;
    std::string text = read_file(log);
    for (const char* line : {"step: qarovor K B C:\\QARO \"\" P -\n", "step: package file verified\n",
                             "step: system directory C:\\QARO\\\n", "step: modules P, mode K (complete installation)\n",
                             "step: unpacking batch bis.bat in C:\\QARO\n",
                             "message: [Zakonczenie instalacji ...] Instalacja systemu »qaroVORANTA« zostala zakonczona.",
                             "installation completed in C:\\QARO\\\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.substr(0, 11), "2026-12-11 ");
    // Without QARO_LOG nothing is written anywhere.
    fsys::remove(log);
    before = outside();
    r = m.install(kUnattended, {"ENTER", "ENTER"});
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_EQ(outside(), before);
}

TEST_F(HostileTest, CopyModeSaysWhenItFailed) {
    write_file(m.c("PROG"), "a file where the destination directory should be");
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<std::string> args;
        int code;
        const char* last_line;
    };
    std::string good = read_file(m.cd("QAROVOR.DAT"));
    std::string damaged = good;
    damaged[damaged.size() / 2] ^= 0x40;
    const Case cases[] = {
        {"copied", [&] { put_package(good); }, {"KOPEXE", "-", "C:\\EXE", "-", "P", "C:\\TMPK"}, 0,
         "qarovor: copy mode completed: executables copied into C:\\EXE\n"},
        {"package missing", [&] { fsys::remove(m.cd("QAROVOR.DAT")); }, {"KOPEXE", "-", "C:\\EXE", "-", "P", "C:\\TMPK"}, 2,
         "qarovor: copy mode failed: the package file D:\\QAROVOR.DAT is missing or damaged\n"},
        {"package damaged", [&] { put_package(damaged); }, {"KOPEXE", "-", "C:\\EXE", "-", "P", "C:\\TMPK"}, 2,
         "qarovor: copy mode failed: the package file D:\\QAROVOR.DAT is missing or damaged\n"},
        {"destination cannot be made", [&] { put_package(good); }, {"KOPEXE", "-", "C:\\PROG", "-", "P", "C:\\TMPK"}, 2,
         "qarovor: copy mode failed: the executables cannot be copied into C:\\PROG\n"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        auto r = m.install(c.args, {"ENTER", "ENTER"});
        EXPECT_EQ(r.exit_code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.last_line), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fsys::exists(m.c("EXE/MAST.EXE")));
}

TEST_F(HostileTest, QarotoolPackRefusesUnsafeSourceNames) {
    write_file(m.root() + "/src/_VOR_BAZ/GOOD.0", "good");
    write_file(m.root() + "/src/_VOR_BAZ/..\\..\\MASTER.0", "escaping");
    auto r = run({bin("qarotool"), "pack", m.root() + "/src", m.root() + "/P.DAT"}, m.root());
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("..\\..\\MASTER.0"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unsafe member path"), std::string::npos) << r.output;
    EXPECT_FALSE(fsys::exists(m.root() + "/P.DAT"));
}

}  // namespace
}  // namespace qaro::scenario
