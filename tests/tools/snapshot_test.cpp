// The copy of a system taken before an update: its manifest and marker, taking it, putting it back,
// the choices around it (no room, an unfinished update), and the walks over a system tree that
// must leave it alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "instal/services/unpacker_run.h"
#include "platform/checksum.h"
#include "platform/fault_injection_file_system.h"
#include "platform/file_system.h"
#include "platform/host_file_system.h"
#include "platform/screen/key_codes.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"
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

constexpr const char* kSys = "C:\\FIRMA\\";

// ---- manifest and marker ----

TEST(SnapshotFormat, ManifestKeepsEveryFieldAndAwkwardNames) {
    snapshot::Manifest m;
    m.entries.push_back({"kadry", true, 0, attr::kDirectory | attr::kHidden, {}, 0});
    m.entries.push_back({"kadry\\MAIN.DBF", false, 1234567890123ull, attr::kReadOnly | attr::kArchive,
                         {Date::from_ymd(2026, 12, 11), 13 * 3600 + 5 * 60 + 9}, 0xDEADBEEF});
    m.entries.push_back({"a b%c\xA5.TXT", false, 0, 0, {}, 0});   // blank, %, a byte above 0x7E, no date
    const std::string text = snapshot::format_manifest(m);
    EXPECT_NE(text.find("F 1234567890123 RA 20261211 13:05:09 DEADBEEF kadry\\MAIN.DBF\n"), std::string::npos) << text;
    EXPECT_NE(text.find("a%20b%25c%A5.TXT"), std::string::npos) << text;
    std::string error;
    auto back = snapshot::parse_manifest(text, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->entries.size(), 3u);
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
    EXPECT_EQ(back->files(), 2u);
    EXPECT_EQ(back->bytes(), 1234567890123ull);
}

TEST(SnapshotFormat, DamagedManifestsAreRefused) {
    const std::string head = "qarovor snapshot manifest 1\n";
    const std::string file = "F 3 A 20261211 10:00:00 0000ABCD X.DBF\n";
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"another file", "state started\n"},
        {"cut short before the end line", head + file},
        {"counts differ", head + file + "end 2 0\n"},
        {"text after the end", head + file + "end 1 0\nF 1 A 20261211 10:00:00 00000000 Y\n"},
        {"a path leaving the system", head + "F 3 A 20261211 10:00:00 0000ABCD ..\\X.DBF\nend 1 0\n"},
        {"an absolute path", head + "F 3 A 20261211 10:00:00 0000ABCD C:\\X.DBF\nend 1 0\n"},
        {"a short checksum", head + "F 3 A 20261211 10:00:00 ABCD X.DBF\nend 1 0\n"},
        {"unknown attribute", head + "F 3 Q 20261211 10:00:00 0000ABCD X.DBF\nend 1 0\n"},
        {"bad time", head + "F 3 A 20261211 25:00:00 0000ABCD X.DBF\nend 1 0\n"},
        {"bad escape", head + "F 3 A 20261211 10:00:00 0000ABCD X%4.DBF\nend 1 0\n"},
        {"unknown line", head + "Z something\nend 0 0\n"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(snapshot::parse_manifest(c.text, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    EXPECT_TRUE(snapshot::parse_manifest(head + file + "end 1 0\n", nullptr));
}

TEST(SnapshotFormat, Marker) {
    snapshot::Marker m;
    m.state = State::Started;
    m.has_copy = false;
    m.by = "qarotool migrate";
    m.date = Date::from_ymd(2026, 1, 2);
    m.seconds = 3661;
    auto back = snapshot::parse_marker(snapshot::format_marker(m), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->state, State::Started);
    EXPECT_FALSE(back->has_copy);
    EXPECT_EQ(back->by, "qarotool migrate");
    EXPECT_EQ(back->date, m.date);
    EXPECT_EQ(back->seconds, 3661);
    for (const char* bad : {"", "state started\n", "copy yes\n", "state done\ncopy yes\n", "state taking\ncopy maybe\n",
                            "state taking\ncopy yes\nwhat now\n"})
        EXPECT_FALSE(snapshot::parse_marker(bad, nullptr)) << bad;
}

// ---- taking and putting back ----

class SnapshotTest : public test::KitTest {
protected:
    SnapshotTest() : box_("C") {}
    void SetUp() override {
        KitTest::SetUp();
        keys({});
        put("place.dbn", "catalog");
        put("EXE/MAST.EXE", "program of the old version");
        put("kadry/MAIN.DBF", "employees, old structure");
        put("kadry/MAIN.CDX", "index");
        put("SPEC/ZAS.ZUS", "settings");
        fsys::create_directories(box_.host('C', "FIRMA/kadry/PUSTY"));
        fs().set_attributes("C:\\FIRMA\\EXE\\MAST.EXE", attr::kReadOnly | attr::kArchive);
        fs().set_attributes("C:\\FIRMA\\SPEC\\ZAS.ZUS", attr::kHidden);
        // The installer's own files and a stray temporary file: not part of the system.
        put("MODYFIK/MAIN.STM", "structure");
        put("_VOR_BAZ/bis.bat", "batch");
        put("_TMP_VOR.DBF", "listing");
        put("instal.xpf", "hand-over");
        put("kadry/~Q12AB34.TMP", "torn");
    }

    void put(const std::string& rel, const std::string& bytes) { box_.write_host('C', "FIRMA/" + rel, bytes); }
    std::string get(const std::string& rel) { return box_.read_host('C', "FIRMA/" + rel); }

    // Every file and directory below C:\FIRMA with its content and DOS attributes, the copy's
    // directory left out.
    std::map<std::string, std::string> tree() {
        std::map<std::string, std::string> out;
        const fsys::path root = box_.host('C', "FIRMA");
        for (auto& e : fsys::recursive_directory_iterator(root)) {
            std::string rel = fsys::relative(e.path(), root).generic_string();
            if (rel.rfind("_VOR_KOP", 0) == 0) continue;
            std::string dos = "C:\\FIRMA\\" + rel;
            for (auto& c : dos)
                if (c == '/') c = '\\';
            auto st = fs().stat(dos);
            std::string a = st ? attr::to_letters(st->attributes) : "?";
            out[rel] = a + "|" + (e.is_regular_file() ? box_.read_host('C', "FIRMA/" + rel) : std::string("<dir>"));
        }
        return out;
    }

    // What an update does to the fixture: tables changed in place of the same length, a file
    // removed and added, directories added and removed, attributes changed, the installer's own
    // files changed.
    void update() {
        put("kadry/MAIN.DBF", "EMPLOYEES, NEW STRUCTURE");   // same length: only the CRC tells
        fs().set_attributes("C:\\FIRMA\\EXE\\MAST.EXE", attr::kArchive);
        put("EXE/MAST.EXE", "program of the new version, longer");
        fs().set_attributes("C:\\FIRMA\\EXE\\MAST.EXE", attr::kReadOnly);
        fs().remove_file("C:\\FIRMA\\kadry\\MAIN.CDX");
        fs().remove_file("C:\\FIRMA\\place.dbn");
        put("kadry/NOWA.DBF", "new table");
        put("NOWY/PODKAT/X.DBF", "new directory");
        fs().set_attributes("C:\\FIRMA\\NOWY\\PODKAT\\X.DBF", attr::kReadOnly);
        fs().remove_dir("C:\\FIRMA\\kadry\\PUSTY");
        fs().set_attributes("C:\\FIRMA\\SPEC\\ZAS.ZUS", attr::kArchive);
        put("kadry/~Q00FF00.TMP", "torn by the update");
        put("MODYFIK/MAIN.STM", "filled structure");
        put("MODYFIK/NEW.STM", "more material");
    }

    bool take() {
        snapshot::Failure f;
        bool ok = snapshot::take(kSys, {}, "test", &f);
        EXPECT_TRUE(ok) << f.file << " " << f.error;
        return ok;
    }

    // Files of the tree under `prefix`, e.g. the installer's own ones.
    std::map<std::string, std::string> under(const std::map<std::string, std::string>& t, const std::string& prefix) {
        std::map<std::string, std::string> out;
        for (auto& [k, v] : t)
            if (k.rfind(prefix, 0) == 0) out[k] = v;
        return out;
    }

    test::Sandbox box_;
};

TEST_F(SnapshotTest, CopyHoldsTheSystemWithoutTheInstallersFiles) {
    ASSERT_TRUE(take());
    auto status = snapshot::read_status(kSys);
    ASSERT_EQ(status.kind, snapshot::Status::Kind::Present);
    EXPECT_EQ(status.marker.state, State::Started);
    EXPECT_TRUE(status.marker.has_copy);

    std::string text;
    ASSERT_TRUE(fs().read_all(snapshot::manifest_path(kSys), text));
    auto m = snapshot::parse_manifest(text, nullptr);
    ASSERT_TRUE(m);
    std::map<std::string, const snapshot::ManifestEntry*> by_path;
    for (auto& e : m->entries) by_path[e.path] = &e;
    for (const char* held : {"place.dbn", "EXE", "EXE\\MAST.EXE", "kadry", "kadry\\MAIN.DBF", "kadry\\MAIN.CDX",
                             "kadry\\PUSTY", "SPEC", "SPEC\\ZAS.ZUS"})
        EXPECT_TRUE(by_path.count(held)) << held;
    for (const char* own : {"MODYFIK", "MODYFIK\\MAIN.STM", "_VOR_BAZ", "_TMP_VOR.DBF", "instal.xpf", "kadry\\~Q12AB34.TMP",
                            "_VOR_KOP"})
        EXPECT_FALSE(by_path.count(own)) << own;
    EXPECT_EQ(by_path["EXE\\MAST.EXE"]->attributes, attr::kReadOnly | attr::kArchive);
    EXPECT_EQ(by_path["SPEC\\ZAS.ZUS"]->attributes, attr::kHidden);
    EXPECT_EQ(by_path["kadry\\MAIN.DBF"]->crc, crc32_of("employees, old structure"));
    EXPECT_EQ(by_path["kadry\\MAIN.DBF"]->length, 24u);
    EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "employees, old structure");
    // The copy of a read-only program is not read-only, so that the next update can replace it.
    EXPECT_EQ(fs().stat("C:\\FIRMA\\_VOR_KOP\\KOPIA\\EXE\\MAST.EXE")->attributes & attr::kReadOnly, 0u);
}

TEST_F(SnapshotTest, RestoreGivesBackTheSystemAndLeavesTheInstallersFiles) {
    const auto before = tree();
    ASSERT_TRUE(take());
    update();
    const auto updated = tree();

    std::string error;
    auto plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    std::map<std::string, snapshot::Action::Kind> actions;
    for (auto& a : plan->actions) actions[a.path] = a.kind;
    using K = snapshot::Action::Kind;
    const std::map<std::string, K> expected = {
        {"kadry\\MAIN.DBF", K::Restore},     {"EXE\\MAST.EXE", K::Restore},     {"kadry\\MAIN.CDX", K::Restore},
        {"place.dbn", K::Restore},           {"kadry\\NOWA.DBF", K::RemoveFile}, {"NOWY\\PODKAT\\X.DBF", K::RemoveFile},
        {"NOWY\\PODKAT", K::RemoveDir},      {"NOWY", K::RemoveDir},           {"kadry\\PUSTY", K::MakeDir},
        {"SPEC\\ZAS.ZUS", K::SetAttributes}, {"kadry\\~Q00FF00.TMP", K::RemoveFile}, {"kadry\\~Q12AB34.TMP", K::RemoveFile},
    };
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(plan->unchanged, 1u);   // SPEC\ZAS.ZUS, whose attributes alone are put back

    EXPECT_EQ(snapshot::restore(kSys, *plan), std::vector<std::string>{});
    auto after = tree();
    // The installer's own files stay as the update left them; the system is as it was, without
    // the temporary files of either run.
    EXPECT_EQ(under(after, "MODYFIK"), under(updated, "MODYFIK"));
    auto without_modyfik_and_temporaries = [](std::map<std::string, std::string> t) {
        std::erase_if(t, [](const auto& kv) { return kv.first.rfind("MODYFIK", 0) == 0 || kv.first.find("~Q") != std::string::npos; });
        return t;
    };
    for (auto& [path, _] : after) EXPECT_EQ(path.find("~Q"), std::string::npos) << path << " is left";
    EXPECT_EQ(without_modyfik_and_temporaries(after), without_modyfik_and_temporaries(before));
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Restored);

    // A second plan finds nothing to do.
    plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    EXPECT_TRUE(plan->actions.empty());
}

TEST_F(SnapshotTest, DamagedCopyChangesNothing) {
    ASSERT_TRUE(take());
    update();
    box_.write_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF", "employees, old structurE");   // one byte
    fsys::remove(box_.host('C', "FIRMA/_VOR_KOP/KOPIA/place.dbn"));
    const auto updated = tree();
    std::string error;
    auto plan = snapshot::plan_restore(kSys, {}, &error);
    ASSERT_TRUE(plan) << error;
    auto failed = snapshot::restore(kSys, *plan);
    ASSERT_EQ(failed.size(), 2u);
    std::sort(failed.begin(), failed.end());
    EXPECT_NE(failed[0].find("kadry\\MAIN.DBF: its copy differs from the manifest"), std::string::npos) << failed[0];
    EXPECT_NE(failed[1].find("place.dbn: its copy cannot be read"), std::string::npos) << failed[1];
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
             snapshot::write_marker(kSys, m);
         },
         "is incomplete"},
        {"taken without a copy", [&] { snapshot::start_without_copy(kSys, "test"); }, "went on without a copy"},
        {"damaged manifest",
         [&] {
             take();
             box_.write_host('C', "FIRMA/_VOR_KOP/SPIS.TXT", "qarovor snapshot manifest 1\nF 1 A 20261211");
         },
         "is damaged"},
        {"damaged marker",
         [&] {
             take();
             box_.write_host('C', "FIRMA/_VOR_KOP/STAN.TXT", "state lost\n");
         },
         "cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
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
    auto faulty = std::make_unique<FaultInjectionFileSystem>(HostFileSystem::mapped({{'C', box_.host('C')}}, box_.host('C')));
    FaultInjectionFileSystem* f = faulty.get();
    set_fs(std::move(faulty));
    ASSERT_TRUE(take());
    const std::uint64_t total = f->operations();
    ASSERT_GT(total, 10u);
    for (std::uint64_t k = 1; k <= total; ++k) {
        SCOPED_TRACE("disk full from operation " + std::to_string(k));
        snapshot::discard(kSys);
        f->arm(k, FaultInjectionFileSystem::Fault::DiskFull);
        snapshot::Failure failure;
        const bool taken = snapshot::take(kSys, {}, "test", &failure);
        f->disarm();
        if (taken) {
            // Only the operations that need no room were left (renames, removals).
            continue;
        }
        EXPECT_TRUE(failure.out_of_space()) << failure.error;
        EXPECT_FALSE(failure.file.empty());
        EXPECT_EQ(tree(), before);
        EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP"));
    }
}

// ---- the choices of an update ----

class GuardTest : public SnapshotTest {
protected:
    std::string shown() {
        std::string s;
        for (std::size_t i = 0; i < con_->snapshots.size(); ++i) s += screen_at_wait(i);
        return s;
    }
    GuardResult guard(bool unattended) {
        UpdateGuardOptions o;
        o.unattended = unattended;
        o.by = "test";
        return guard_update(kSys, o);
    }
    FaultInjectionFileSystem* faulty() {
        auto f = std::make_unique<FaultInjectionFileSystem>(HostFileSystem::mapped({{'C', box_.host('C')}}, box_.host('C')));
        FaultInjectionFileSystem* p = f.get();
        set_fs(std::move(f));
        return p;
    }
};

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
        faulty()->set_free_space(1000);
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        EXPECT_FALSE(r.with_copy);
        const std::string s = shown();
        EXPECT_NE(s.find("Brak miejsca na kopię systemu sprzed aktualizacji."), std::string::npos) << s;
        EXPECT_NE(s.find("wolne jest 0.0 MB na dysku C:"), std::string::npos) << s;
        EXPECT_NE(s.find("kopia jest zapisywana w kartotece C:\\FIRMA\\_VOR_KOP\\"), std::string::npos) << s;
        EXPECT_EQ(tree(), before);
        if (c.proceed) {
            auto st = snapshot::read_status(kSys);
            EXPECT_TRUE(st.update_unfinished());
            EXPECT_FALSE(st.marker.has_copy);
        } else {
            EXPECT_NE(r.reason.find("MB needed"), std::string::npos) << r.reason;
            EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP"));
        }
    }
}

// The free space looked sufficient, but the drive fills while the copy is taken.
TEST_F(GuardTest, DriveFillsDuringTheCopy) {
    const auto before = tree();
    for (std::uint64_t at : {1, 4, 9, 15}) {
        SCOPED_TRACE("disk full from operation " + std::to_string(at));
        snapshot::discard(kSys);
        keys({key::kEnter});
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
        snapshot::discard(kSys);
        keys({});
        ASSERT_TRUE(guard(true).proceed);   // the copy of this update
        update();
        const auto updated = tree();
        keys(c.keys);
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
        snapshot::discard(kSys);
        keys({});
        ASSERT_TRUE(guard(true).proceed);
        update();
        fsys::remove(box_.host('C', "FIRMA/_VOR_KOP/SPIS.TXT"));
        const auto updated = tree();
        keys(c.keys);
        GuardResult r = guard(c.unattended);
        EXPECT_EQ(r.proceed, c.proceed);
        EXPECT_FALSE(r.restored);
        const std::string s = shown();
        EXPECT_NE(s.find("Poprzednia aktualizacja nie została zakończona."), std::string::npos) << s;
        EXPECT_NE(s.find("Kopia danych sprzed aktualizacji jest uszkodzona."), std::string::npos) << s;
        EXPECT_EQ(tree(), updated);
    }
}

TEST_F(GuardTest, FinishedUpdateKeepsItsCopyUntilTheNext) {
    ASSERT_TRUE(guard(true).proceed);
    EXPECT_TRUE(update_finished(kSys));
    EXPECT_EQ(snapshot::read_status(kSys).marker.state, State::Finished);
    EXPECT_FALSE(update_finished(kSys));   // only a started update is finished
    update();
    // The next update takes a new copy of the system as it is now.
    ASSERT_TRUE(guard(true).proceed);
    EXPECT_EQ(box_.read_host('C', "FIRMA/_VOR_KOP/KOPIA/kadry/MAIN.DBF"), "EMPLOYEES, NEW STRUCTURE");
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\NOWY\\PODKAT\\X.DBF"));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\place.dbn"));
}

// ---- walks over a system tree ----

TEST_F(SnapshotTest, WalksOverTheSystemLeaveTheCopyAlone) {
    using test::mem_file;
    using test::mem_number;
    put("QAROPL.XPF", "payroll settings");
    put("konfig.mem", mem_file(mem_number("A", 1)));
    ASSERT_TRUE(take());
    const std::string copy = "FIRMA/_VOR_KOP/KOPIA/";
    ASSERT_EQ(box_.read_host('C', copy + "kadry/MAIN.CDX"), "index");
    // A legacy file directly in the copy's directory, as the conversion walk would meet it.
    box_.write_host('C', "FIRMA/_VOR_KOP/STARY.MEM", mem_file(mem_number("B", 2)));

    WYWAL_CDX(kSys);
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\kadry\\MAIN.CDX"));
    EXPECT_EQ(box_.read_host('C', copy + "kadry/MAIN.CDX"), "index");

    ASSERT_TRUE(M2X_E(Value(std::string(kSys))));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\konfig.mem"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\KONFIG.XPF"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\STARY.MEM"));
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\_VOR_KOP\\STARY.XPF"));
    EXPECT_TRUE(fs().exists("C:\\FIRMA\\_VOR_KOP\\KOPIA\\konfig.mem"));

    auto copy_files = [&] {
        std::size_t n = 0;
        for (auto& e : fsys::recursive_directory_iterator(box_.host('C', "FIRMA/_VOR_KOP"))) n += e.is_regular_file();
        return n;
    };
    const std::size_t held = copy_files();
    POSPRZATAJ(Value(), "C:\\FIRMA\\_VOR_BAZ\\", kSys);
    EXPECT_FALSE(fs().exists("C:\\FIRMA\\MODYFIK"));
    EXPECT_EQ(copy_files(), held);

    // The search finds the system once, never its copy (which holds the same marker files).
    fs().remove_file("C:\\FIRMA\\place.dbn");   // the system itself no longer looks like one
    keys({});
    EXPECT_EQ(SCAN_DRIVE("C:\\", system_marker_files()), "");
    fsys::remove_all(box_.host('C', "FIRMA/_VOR_KOP"));
    fsys::create_directories(box_.host('C', "FIRMA/INNY"));
    box_.write_host('C', "FIRMA/INNY/place.dbn", "x");
    box_.write_host('C', "FIRMA/INNY/QAROPL.XPF", "x");
    keys({'N'});   // take the directory found
    EXPECT_EQ(SCAN_DRIVE("C:\\", system_marker_files()), "C:\\FIRMA\\INNY\\");
}

}  // namespace
}  // namespace qaro
