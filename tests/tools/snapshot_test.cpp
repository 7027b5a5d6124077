// The copy of a system taken before an update: its manifest and marker, taking it, putting it back,
// the choices around it (no room, an unfinished update), and the walks over a system tree that
// must leave it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "services/unpacker_run.h"
#include "dos/checksum.h"
#include "screen/key_codes.h"
#include "snapshot_fixture.h"
#include "tools/cleanup.h"
#include "tools/search.h"
#include "tools/snapshot.h"
#include "tools/snapshot_guard.h"
#include "xinstal/conversion_walk.h"
#include "xinstal/mem_builder.h"

namespace qaro {
namespace {

namespace fsys = std::filesystem;
using snapshot::State;
using test::GuardTest;
using test::kSys;
using test::SnapshotTest;

// A manifest text with the sum line its writer adds.
std::string with_sum(const std::string& body) {
    // Four characters of "sum ", eight hex digits, the newline and the closing NUL make 14 bytes,
    // so 16 holds the line. The CRC covers the body alone, so any edit to the body after this call
    // leaves the sum disagreeing with it.
    char sum[16];
    // The cast matches the unsigned argument that %08X expects, whatever type crc32_of returns.
    std::snprintf(sum, sizeof sum, "sum %08X\n", static_cast<unsigned>(crc32_of(body)));
    return body + sum;
}

// ---- manifest and marker ----

TEST(SnapshotFormat, ManifestKeepsEveryFieldAndAwkwardNames) {
    snapshot::Manifest m;
    m.version = "EXE-2-0A0B0C0D";
    // A directory entry carries no length, time or checksum, so the round trip must also bring
    // back zeros and an empty time unchanged.
    m.entries.push_back({"kadry", true, 0, attr::kDirectory | attr::kHidden, {}, 0});
    // The length is above 32 bits, so the round trip proves the field is written and read as 64
    // bits. The time 13*3600+5*60+9 is 47109 seconds, which the text shows as 13:05:09.
    m.entries.push_back({"kadry\\MAIN.DBF", false, 1234567890123ull, attr::kReadOnly | attr::kArchive,
                         {Date::from_ymd(2026, 12, 11), 13 * 3600 + 5 * 60 + 9}, 0xDEADBEEF});
    // Names are percent-escaped with two uppercase hex digits, as the check below shows: a blank
    // becomes %20, a percent sign %25, and the byte above 0x7E %A5.
    m.entries.push_back({"a b%c\xA5.TXT", false, 0, 0, {}, 0});   // blank, %, a byte above 0x7E, no date
    const std::string text = snapshot::format_manifest(m);
    // A file line reads: kind, length, attribute letters, date as YYYYMMDD, time, eight-hex
    // checksum, then the path last.
    EXPECT_NE(text.find("F 1234567890123 RA 20261211 13:05:09 DEADBEEF kadry\\MAIN.DBF\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a%20b%25c%A5.TXT"), std::string::npos) << text;
    std::string error;
    auto back = snapshot::parse_manifest(text, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->version, m.version);
    ASSERT_EQ(back->entries.size(), 3u);
    // Each field of each entry must come back equal, in the original order.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& a = m.entries[i];
        const auto& b = back->entries[i];
        EXPECT_EQ(b.path, a.path);
        EXPECT_EQ(b.directory, a.directory);
        EXPECT_EQ(b.length, a.length);
        EXPECT_EQ(b.attributes, a.attributes);
        EXPECT_EQ(b.time.date, a.time.date);
        EXPECT_EQ(b.time.seconds, a.time.seconds);
        EXPECT_EQ(b.crc, a.crc);
    }
    // files() counts only the non-directory entries, 2 of the 3; bytes() sums their lengths, 0 +
    // 1234567890123 + 0.
    EXPECT_EQ(back->files(), 2u);
    EXPECT_EQ(back->bytes(), 1234567890123ull);
}

TEST(SnapshotFormat, DamagedManifestsAreRefused) {
    // The format line and version line that every valid case below starts with; without a sum line
    // they are still refused.
    const std::string head = "qarovor snapshot manifest 2\nversion EXE-1-0000ABCD\n";
    const std::string file = "F 3 A 20261211 10:00:00 0000ABCD X.DBF\n";
    // Builds a file line for another path, so that cases can add a second entry.
    auto entry = [](const std::string& path) { return "F 3 A 20261211 10:00:00 0000ABCD " + path + "\n"; };
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another file", "state started\n"},
        {"the previous version's manifest, without a sum", "qarovor snapshot manifest 1\n" + file + "end 1 0\n"},
        {"no sum line", head + file + "end 1 0\n"},
        {"a line removed after the sum was made",
         [&] {
             // The sum is made over two entries, and then the X.DBF line is cut out, so the text
             // no longer matches its sum.
             std::string t = with_sum(head + file + entry("Y.DBF") + "end 2 0\n");
             t.erase(t.find(file), file.size());
             return t;
         }()},
        {"a byte changed after the sum was made",
         [&] {
             // The sum is taken first and a single byte of the name is changed afterwards, so only
             // the checksum can reveal it.
             std::string t = with_sum(head + file + "end 1 0\n");
             t[t.find("X.DBF")] = 'Z';
             return t;
         }()},
        {"no version line", with_sum("qarovor snapshot manifest 2\n" + file + "end 1 0\n")},
        {"cut short before the end line", with_sum(head + file)},
        {"counts differ", with_sum(head + file + "end 2 0\n")},
        {"text after the end", with_sum(head + file + "end 1 0\n" + entry("Y"))},
        {"a short checksum", with_sum(head + "F 3 A 20261211 10:00:00 ABCD X.DBF\nend 1 0\n")},
        {"unknown attribute", with_sum(head + "F 3 Q 20261211 10:00:00 0000ABCD X.DBF\nend 1 0\n")},
        {"bad time", with_sum(head + "F 3 A 20261211 25:00:00 0000ABCD X.DBF\nend 1 0\n")},
        {"bad escape", with_sum(head + "F 3 A 20261211 10:00:00 0000ABCD X%4.DBF\nend 1 0\n")},
        {"unknown line", with_sum(head + "Z something\nend 0 0\n")},
    };
    // Each case must fail and must also fill in the error text; a bare false without a reason
    // counts as a failure of the test.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(snapshot::parse_manifest(c.text, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    // The control case: the same head, entry and end line with a correct sum parses, so every
    // refusal above comes from its own single deviation.
    EXPECT_TRUE(snapshot::parse_manifest(with_sum(head + file + "end 1 0\n"), nullptr));
}

// Every path of a manifest is put back under the system directory: one that could lead anywhere
// else makes the whole manifest untrusted, however well its sum matches.
TEST(SnapshotFormat, ManifestPathsStayInsideTheSystem) {
    // The paths cover parent references, forward slashes, drive letters (also drive-relative),
    // rooted paths, doubled or trailing separators, a dot component, DOS device names (bare or
    // with an extension), and a wildcard. Forward slashes are refused even where they would stay
    // inside.
    const char* outside[] = {"..\\X.DBF",        "x\\..\\..\\OTHERSYS\\place.dbn", "x/../../OTHERSYS/place.dbn",
                             "kadry/MAIN.DBF",   "C:\\X.DBF",                   "C:X.DBF",
                             "\\X.DBF",          "kadry\\\\MAIN.DBF",           ".\\X.DBF",
                             "kadry\\",          "CON",                          "kadry\\nul.txt",
                             "LPT1.DBF",         "a?b"};
    for (const char* path : outside) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(snapshot::path_inside_system(path));
        std::string error;
        // Each path sits in an otherwise valid manifest with a matching sum, so the refusal can
        // only come from the path check.
        const std::string text = with_sum("qarovor snapshot manifest 2\nversion -\nF 3 A 20261211 10:00:00 0000ABCD " +
                                          std::string(path) + "\nend 1 0\n");
        EXPECT_FALSE(snapshot::parse_manifest(text, &error));
        EXPECT_NE(error.find("not inside the system"), std::string::npos) << error;
    }
    // Blanks, percent signs and a dot inside a directory name are all accepted.
    for (const char* path : {"X.DBF", "kadry\\MAIN.DBF", "FIRMA.ARC\\ARCH_KNT.DBF", "a b%c\\d.e"}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(snapshot::path_inside_system(path));
    }
}

TEST(SnapshotFormat, Marker) {
    snapshot::Marker m;
    m.state = State::Restoring;
    m.has_copy = false;
    m.by = "qarotool migrate";
    m.date = Date::from_ymd(2026, 1, 2);
    // 3661 seconds is one hour, one minute and one second past midnight.
    m.seconds = 3661;
    m.after = "EXE-3-12345678";
    m.package = "QAROVOR.DAT-1000-0000ABCD";
    auto back = snapshot::parse_marker(snapshot::format_marker(m), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, State::Restoring);
    EXPECT_FALSE(back->has_copy);
    EXPECT_EQ(back->by, "qarotool migrate");
    EXPECT_EQ(back->date, m.date);
    EXPECT_EQ(back->seconds, 3661);
    EXPECT_EQ(back->after, m.after);
    EXPECT_EQ(back->package, m.package);
    // The refused markers are: empty, no copy line, no state line, an unknown state, an unknown
    // copy value, an unknown key, and a bad escape in a value.
    for (const char* bad : {"", "state started\n", "copy yes\n", "state done\ncopy yes\n", "state taking\ncopy maybe\n",
                            "state taking\ncopy yes\nwhat now\n", "state taking\ncopy yes\nafter %zz\n"})
        EXPECT_FALSE(snapshot::parse_marker(bad, nullptr)) << bad;
}

TEST(SnapshotFormat, Journal) {
    DirEntry after;
    after.size = 1234;
    // A nanosecond-scale stamp that needs the full 64 bits; it must come back exactly.
    after.changed = 1765432100123456789;
    // There is a committed write for MAIN.DBF, a committed removal (nullopt) for "a b.DBF", and a
    // last intent for MAST.EXE with no commit after it.
    const std::string text = snapshot::journal_head() + snapshot::journal_intent("kadry\\MAIN.DBF") +
                             snapshot::journal_commit("kadry\\MAIN.DBF", after) + snapshot::journal_intent("a b.DBF") +
                             snapshot::journal_commit("a b.DBF", std::nullopt) + snapshot::journal_intent("EXE\\MAST.EXE");
    std::string error;
    auto j = snapshot::parse_journal(text, &error);
    ASSERT_TRUE(j) << error;
    ASSERT_EQ(j->records.size(), 3u);
    // Records are keyed by the uppercased path, so a lookup must use capitals whatever case the
    // update wrote.
    const auto& main = j->records.at("KADRY\\MAIN.DBF");
    EXPECT_TRUE(main.committed && main.present);
    EXPECT_EQ(main.length, 1234u);
    EXPECT_EQ(main.stamp, 1765432100123456789);
    EXPECT_TRUE(j->records.at("A B.DBF").committed);
    // A commit without a DirEntry records the file as absent after the update.
    EXPECT_FALSE(j->records.at("A B.DBF").present);
    EXPECT_FALSE(j->records.at("EXE\\MAST.EXE").committed);   // the update was writing it when it stopped

    // A last line cut short by a stop records nothing; the intent before it stands.
    auto cut = snapshot::parse_journal(text + "C EXE\\MAST.EXE 12", &error);
    ASSERT_TRUE(cut) << error;
    EXPECT_FALSE(cut->records.at("EXE\\MAST.EXE").committed);
    // The refused journals are: no head line, an unknown record type, a commit with a non-numeric
    // field, and a commit missing its fields. That commit is followed by another line, so it is
    // not the tolerated torn tail.
    for (const std::string& bad : {std::string("W X\n"), snapshot::journal_head() + "Q X\n",
                                  snapshot::journal_head() + "C X 12 x\nW Y\n", snapshot::journal_head() + "C X\nW Y\n"})
        EXPECT_FALSE(snapshot::parse_journal(bad, nullptr)) << bad;
}

// ---- taking and putting back ----

TEST_F(SnapshotTest, CopyHoldsTheSystemWithoutTheInstallersFiles) {
    ASSERT_TRUE(take());
    auto status = snapshot::read_status(kSys);
    // Right after a take, the marker says the update has started with a copy in hand.
    ASSERT_EQ(status.kind, snapshot::Status::Kind::Present);
    EXPECT_EQ(status.marker.state, State::Started);
    EXPECT_TRUE(status.marker.has_copy);

    std::string text;
    // The manifest is read through the run's file system from the path the library names, not from
    // a path the test assumes.
    ASSERT_TRUE(fs().read_all(snapshot::manifest_path(kSys), text));
    auto m = snapshot::parse_manifest(text, nullptr);
    ASSERT_TRUE(m);
    std::map<std::string, const snapshot::ManifestEntry*> by_path;
    for (auto& e : m->entries) by_path[e.path] = &e;
    // Directories are entries too, including the empty kadry\PUSTY, so that a restore can make
    // them again.
    for (const char* held : {"place.dbn", "EXE", "EXE\\MAST.EXE", "kadry", "kadry\\MAIN.DBF", "kadry\\MAIN.CDX",
                             "kadry\\PUSTY", "SPEC", "SPEC\\ZAS.ZUS"})
        EXPECT_TRUE(by_path.count(held)) << held;
    // The installer's files, the stray temporary file and the copy's own directory are kept out of
    // the manifest.
    for (const char* own : {"MODYFIK", "MODYFIK\\MAIN.STM", "_VOR_BAZ", "_TMP_VOR.DBF", "instal.xpf", "kadry\\~Q12AB34.TMP",
                            "_VOR_KOP"})
        EXPECT_FALSE(by_path.count(own)) << own;
    EXPECT_EQ(by_path["EXE\\MAST.EXE"]->attributes, attr::kReadOnly | attr::kArchive);
    EXPECT_EQ(by_path["SPEC\\ZAS.ZUS"]->attributes, attr::kHidden);
    // 732: "employees, old structure" is 24 bytes long, and the CRC is over exactly those bytes.
    EXPECT_EQ(by_path["kadry\\MAIN.DBF"]->crc, crc32_of("employees, old structure"));
    EXPECT_EQ(by_path["kadry\\MAIN.DBF"]->length, 24u);
    EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "employees, old structure");
    // The copy of a read-only program is not read-only, so that the next update can replace it.
    EXPECT_EQ(fs().stat("C:\\FIRMA\\_VOR_KOP\\KOPIA\\EXE\\MAST.EXE")->attributes & attr::kReadOnly, 0u);
}

TEST_F(SnapshotTest, RestoreGivesBackTheSystemAndLeavesTheInstallersFiles) {
    const auto before = tree();
    ASSERT_TRUE(take());
    journaled_update();
    const auto updated = tree();

    std::string error;
    // Empty options; planning reads the manifest and the journal and changes nothing on disk.
    auto plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    std::map<std::string, snapshot::Action::Kind> actions;
    // The plan is keyed by path, so this also proves there is at most one action per path.
    for (auto& a : plan->actions) actions[a.path] = a.kind;
    using K = snapshot::Action::Kind;
    // Changed or removed files are put back; files and directories the update made are removed
    // (the files inside first); the removed empty directory is made again; a change of attributes
    // alone becomes SetAttributes. Both temporary files are removed, the one from before the copy
    // too, while MODYFIK files get no action at all.
    const std::map<std::string, K> expected = {
        {"kadry\\MAIN.DBF", K::Restore},     {"EXE\\MAST.EXE", K::Restore},     {"kadry\\MAIN.CDX", K::Restore},
        {"place.dbn", K::Restore},           {"kadry\\NOWA.DBF", K::RemoveFile}, {"NOWY\\PODKAT\\X.DBF", K::RemoveFile},
        {"NOWY\\PODKAT", K::RemoveDir},      {"NOWY", K::RemoveDir},           {"kadry\\PUSTY", K::MakeDir},
        {"SPEC\\ZAS.ZUS", K::SetAttributes}, {"kadry\\~Q00FF00.TMP", K::RemoveFile}, {"kadry\\~Q12AB34.TMP", K::RemoveFile},
    };
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(plan->unchanged, 1u);   // SPEC\ZAS.ZUS, whose attributes alone are put back

    // 768: No ~Q temporary file of either run may survive the restore.
    EXPECT_TRUE(snapshot::restore(kSys, *plan).done());
    auto after = tree();
    // The installer's own files stay as the update left them; the system is as it was, without
    // the temporary files of either run.
    EXPECT_EQ(under(after, "MODYFIK"), under(updated, "MODYFIK"));
    auto without_modyfik_and_temporaries = [](std::map<std::string, std::string> t) {
        std::erase_if(t, [](const auto& kv) { return kv.first.rfind("MODYFIK", 0) == 0 || kv.first.find("~Q") != std::string::npos; });
        return t;
    };
    for (auto& [path, _] : after) EXPECT_EQ(path.find("~Q"), std::string::npos) << path << " is left";
    // Apart from the installer's files and the temporaries, the tree matches what it was before
    // the copy, attributes included.
    EXPECT_EQ(without_modyfik_and_temporaries(after), without_modyfik_and_temporaries(before));
    // A successful restore moves the marker to Restored.
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Restored);

    // A second plan finds nothing to do.
    plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    // A second plan is empty, so running the restore again is a no-op.
    EXPECT_TRUE(plan->actions.empty());
}

TEST_F(SnapshotTest, DamagedCopyChangesNothing) {
    ASSERT_TRUE(take());
    journaled_update();
    // The length is the same and only the last letter's case differs, so only the checksum in the
    // manifest can reveal it.
    box_.write_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF", "employees, old structurE");   // one byte
    // The copy of place.dbn is removed, which gives a second kind of damage.
    fsys::remove(box_.host('C', "FIRMA/_VOR_KOP/KOPIA/place.dbn"));
    const auto updated = tree();
    std::string error;
    auto plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    auto result = snapshot::restore(kSys, *plan);
    // The restore checks every copy before it writes anything: it stops with DamagedCopy and names
    // both files, not just the first.
    EXPECT_EQ(result.stop, snapshot::RestoreResult::Stop::DamagedCopy);
    auto failed = result.files;
    ASSERT_EQ(failed.size(), 2u);
    // The order in which the files are reported is not fixed, so they are sorted before comparing.
    std::sort(failed.begin(), failed.end());
    EXPECT_NE(failed[0].find("kadry\\MAIN.DBF: its copy differs from the manifest"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("place.dbn: its copy cannot be read"), std::string::npos) << failed[1];
    // Nothing in the system has changed, and the marker stays Started, so a later restore is still
    // possible.
    EXPECT_EQ(tree(), updated);
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Started);
}

TEST_F(SnapshotTest, NoUsableCopy) {
    const struct {
        const char* name;
        std::function<void()> make;
        const char* error;
    } cases[] = {
        {"none", [] {}, "there is no copy of the system"},
        {"being taken",
         [&] {
             snapshot::Marker m;
             m.state = State::Taking;
             // A marker left in Taking, as a take cut off before it finished would leave it.
             snapshot::write_marker(kSys, m);
         },
         "is incomplete"},
        {"taken without a copy", [&] { snapshot::start_without_copy(kSys, "test"); }, "went on without a copy"},
        {"damaged manifest",
         [&] {
             take();
             // SPIS.TXT, which this case treats as the manifest, is overwritten with truncated
             // format-1 text, while the marker still says started with a copy.
             box_.write_host('C', "FIRMA/_VOR_KOP/SPIS.TXT", "qarovor snapshot manifest 1\nF 1 A 20261211");
         },
         "is damaged"},
        {"damaged marker",
         [&] {
             take();
             // STAN.TXT is given a state the marker parser does not know.
             box_.write_host('C', "FIRMA/_VOR_KOP/STAN.TXT", "state lost\n");
         },
         "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no copy, so nothing from the previous case leaks in.
        snapshot::discard(kSys);
        c.make();
        std::string error;
        EXPECT_FALSE(snapshot::plan_restore(kSys, {}, &error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A drive that fills at any moment while the copy is taken: the take fails on a full disk, names
// the file and leaves the system directory exactly as it was, without a partial copy.
TEST_F(SnapshotTest, DiskFillingWhileTheCopyIsTakenLeavesNothing) {
    const auto before = tree();
    // The host file system is wrapped so that faults can be injected at a given operation count,
    // with drive C mapped onto the sandbox.
    auto faulty = std::make_unique<FaultInjectionFileSystem>(HostFileSystem::mapped({{'C', box_.host('C')}}, box_.host('C')));
    FaultInjectionFileSystem* f = faulty.get();
    set_fs(std::move(faulty));
    // One clean take gives the total number of operations that the loop below cuts at.
    ASSERT_TRUE(take());
    const std::uint64_t total = f->operations();
    ASSERT_GT(total, 10u);
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("disk full from operation " + std::to_string(k));
        snapshot::discard(kSys);
        // The drive is full from operation k onward; every later operation that needs room fails.
        f->arm(k, FaultInjectionFileSystem::Fault::DiskFull);
        snapshot::Failure failure;
        const bool taken = snapshot::take(kSys, {}, "test", &failure);
        f->disarm();
        // A take can still succeed when only room-free operations remain after k.
        if (taken) {
            // Only the operations that need no room were left (renames, removals).
            continue;
        }
        // On a failure, the reason is no room, the file is named, the system tree is untouched,
        // and no _VOR_KOP is left behind.
        EXPECT_TRUE(failure.out_of_space()) << failure.error;
        EXPECT_FALSE(failure.file.empty());
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP"));
    }
}

// ---- the choices of an update ----

TEST_F(GuardTest, NoRoomForTheCopy) {
    const struct {
        const char* name;
        bool unattended;
        std::vector<int> keys;
        bool proceed;
    } cases[] = {
        {"unattended gives up", true, {key::kEnter}, false},
        {"the default answer gives up", false, {key::kEnter}, false},
        {"going on without a copy", false, {'T'}, true},
    };
    const auto before = tree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snapshot::discard(kSys);
        keys(c.keys);
        // 1000 bytes of free space is far below what the copy needs, and it is shown as 0.0 MB.
        faulty()->set_free_space(1000);
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        // No case ends with a copy, not even the one that goes on.
        EXPECT_FALSE(r.with_copy);
        const std::string s = shown();
        EXPECT_NE(s.find("Brak miejsca na kopię systemu sprzed aktualizacji."), std::string::npos) << s;
        EXPECT_NE(s.find("wolne jest 0.0 MB na dysku C:"), std::string::npos) << s;
        EXPECT_NE(s.find("kopia jest zapisywana w kartotece C:\\FIRMA\\_VOR_KOP\\"), std::string::npos) << s;
        // Even going on changes nothing that tree() sees; whatever it writes goes under _VOR_KOP,
        // which tree() leaves out.
        EXPECT_EQ(tree(), before);
        if (c.proceed) {
            auto st = snapshot::read_status(kSys);
            // Going on without a copy still records an unfinished update, but with no copy behind
            // it.
            EXPECT_TRUE(st.update_unfinished());
            EXPECT_FALSE(st.marker.has_copy);
        } else {
            // Refusing leaves a reason with the size needed and no copy directory at all.
            EXPECT_NE(r.reason.find("MB needed"), std::string::npos) << r.reason;
            EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP"));
        }
    }
}

// The free space looked sufficient, but the drive fills while the copy is taken.
TEST_F(GuardTest, DriveFillsDuringTheCopy) {
    const auto before = tree();
    // Each pass installs a new fault-injecting file system via faulty() and fills the drive from a
    // different point of the copy.
    for (std::uint64_t at : {1, 4, 9, 15}) {
        SCOPED_TRACE("disk full from operation " + std::to_string(at));
        snapshot::discard(kSys);
        keys({key::kEnter});
        // Unlike the set free space above, the space check passes here, and the failure comes only
        // during the writes.
        faulty()->arm(at, FaultInjectionFileSystem::Fault::DiskFull);
        GuardResult r = guard(true);
        EXPECT_FALSE(r.proceed);
        const std::string s = shown();
        EXPECT_NE(s.find("Brak miejsca na kopię systemu sprzed aktualizacji."), std::string::npos) << s;
        EXPECT_NE(s.find("Zabrakło miejsca przy zapisie pliku C:\\FIRMA\\"), std::string::npos) << s;
        EXPECT_NE(s.find("Dalsza instalacja niemożliwa!"), std::string::npos) << s;
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP"));
    }
}

TEST_F(GuardTest, UnfinishedUpdateIsUndoneOrMigratedAgain) {
    const struct {
        const char* name;
        bool unattended;
        std::vector<int> keys;
        bool proceed, restored;
    } cases[] = {
        {"unattended restores", true, {}, true, true},
        {"the default restores", false, {key::kEnter}, true, true},
        {"the data as it is", false, {key::kDown, key::kEnter}, true, false},
        {"Esc gives up", false, {key::kEsc}, false, false},
    };
    const auto before = tree();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        // The first guard takes the copy and marks the update started; update_finished is never
        // called, so the second guard finds it unfinished.
        ASSERT_TRUE(guard(true).proceed);   // the copy of this update
        update();
        const auto updated = tree();
        keys(c.keys);
        // An unattended run needs no key to restore; interactively, Enter takes the default, which
        // is also to restore.
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        EXPECT_EQ(r.restored, c.restored);
        if (!c.unattended) {
            const std::string s = shown();
            EXPECT_NE(s.find("Poprzednia aktualizacja nie została zakończona."), std::string::npos) << s;
            EXPECT_NE(s.find("Odtworzenie danych sprzed aktualizacji"), std::string::npos) << s;
        }
        if (c.restored) {
            auto t = tree();
            // After a restore, the changed table and the program (attributes included) are as
            // before, and the new directory is gone.
            EXPECT_EQ(t["kadry/MAIN.DBF"], before.at("kadry/MAIN.DBF"));
            EXPECT_EQ(t["EXE/MAST.EXE"], before.at("EXE/MAST.EXE"));
            EXPECT_FALSE(t.count("NOWY"));
        } else {
            EXPECT_EQ(tree(), updated);
        }
        // The copy still holds the system from before the update, which goes on as "started".
        EXPECT_EQ(snapshot::read_status(kSys).update_unfinished(), true);
        EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "employees, old structure");
        put("kadry/MAIN.DBF", "employees, old structure");   // back to the fixture for the next case
    }
}

TEST_F(GuardTest, UnfinishedUpdateWithoutAUsableCopy) {
    const struct {
        const char* name;
        bool unattended;
        std::vector<int> keys;
        bool proceed;
    } cases[] = {
        {"unattended cannot go on", true, {key::kEnter}, false},
        {"the default answer gives up", false, {key::kEnter}, false},
        {"the data as it is", false, {'T'}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_system();
        ASSERT_TRUE(guard(true).proceed);
        update();
        // Removing the manifest leaves the copy unusable, so a restore cannot be offered.
        fsys::remove(box_.host('C', "FIRMA/_VOR_KOP/SPIS.TXT"));
        const auto updated = tree();
        keys(c.keys);
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        // Without a usable copy nothing is restored; 'T' only lets the update go on over the data
        // as it is.
        EXPECT_FALSE(r.restored);
        const std::string s = shown();
        EXPECT_NE(s.find("Poprzednia aktualizacja nie została zakończona."), std::string::npos) << s;
        EXPECT_NE(s.find("Kopia danych sprzed aktualizacji jest uszkodzona."), std::string::npos) << s;
        // 995: The first call moves Started to Finished and reports success.
        EXPECT_EQ(tree(), updated);
    }
}

TEST_F(GuardTest, FinishedUpdateKeepsItsCopyUntilTheNext) {
    ASSERT_TRUE(guard(true).proceed);
    EXPECT_TRUE(update_finished(kSys));
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Finished);
    // A second call finds Finished, not Started, and returns false.
    EXPECT_FALSE(update_finished(kSys));   // only a started update is finished
    update();
    // The next update takes a new copy of the system as it is now.
    ASSERT_TRUE(guard(true).proceed);
    // The new copy holds the updated table, the directories the update made, and not place.dbn,
    // which the update removed.
    EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "EMPLOYEES, NEW STRUCTURE");
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\NOWY\\PODKAT\\X.DBF"));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\place.dbn"));
}

// ---- walks over a system tree ----

TEST_F(SnapshotTest, WalksOverTheSystemLeaveTheCopyAlone) {
    using test::mem_file;
    using test::mem_number;
    // Settings and a legacy .mem file give the conversion walk and the system search something to
    // find.
    put("QAROPL.XPF", "payroll settings");
    put("konfig.mem", mem_file(mem_number("A", 1)));
    ASSERT_TRUE(take());
    const std::string copy = "FIRMA/_VOR_KOP/KOPIA/";
    ASSERT_EQ(box_.read_host('C', copy + "kadry/MAIN.CDX"), "index");
    // A legacy file directly in the copy's directory, as the conversion walk would meet it.
    box_.write_host('C', "FIRMA/_VOR_KOP/STARY.MEM", mem_file(mem_number("B", 2)));

    // Index files are removed in the system, while the copy's index stays.
    WYWAL_CDX(kSys);
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\kadry\\MAIN.CDX"));
    EXPECT_EQ(box_.read_host('C', copy + "kadry/MAIN.CDX"), "index");

    // The .mem to .XPF conversion runs in the system, but neither in _VOR_KOP nor in KOPIA.
    ASSERT_TRUE(M2X_E(Value(std::string(kSys))));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\konfig.mem"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\KONFIG.XPF"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\STARY.MEM"));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP\\STARY.XPF"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\konfig.mem"));

    // Counts every regular file under _VOR_KOP, so that any removal by the cleanup would show.
    auto copy_files = [&] {
        std::size_t n = 0;
        for (auto& e : fsys::recursive_directory_iterator(box_.host('C', "FIRMA/_VOR_KOP"))) n += e.is_regular_file();
        return n;
    };
    const std::size_t held = copy_files();
    // The cleanup removes MODYFIK from the system but no file of the copy.
    POSPRZATAJ(Value(), "C:\\FIRMA\\_VOR_BAZ\\", kSys);
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\MODYFIK"));
    EXPECT_EQ(copy_files(), held);

    // The search finds the system once, never its copy (which holds the same marker files).
    fs().remove_file("C:\\FIRMA\\place.dbn");   // the system itself no longer looks like one
    keys({});
    EXPECT_EQ(SCAN_DRIVE("C:\\", system_marker_files()), "");
    // With the copy gone, a real second system in FIRMA\INNY is made to check that the scan still
    // finds one.
    fsys::remove_all(box_.host('C', "FIRMA/_VOR_KOP"));
    fsys::create_directories(box_.host('C', "FIRMA/INNY"));
    box_.write_host('C', "FIRMA/INNY/place.dbn", "x");
    box_.write_host('C', "FIRMA/INNY/QAROPL.XPF", "x");
    // The 'N' key takes the directory found, and the scan returns it with a trailing backslash.
    keys({'N'});   // take the directory found
    EXPECT_EQ(SCAN_DRIVE("C:\\", system_marker_files()), "C:\\FIRMA\\INNY\\");
}

}  // namespace
}  // namespace qaro
