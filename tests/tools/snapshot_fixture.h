// A small installed system in C:\FIRMA for the tests of its pre-update copy (tools/snapshot.h):
// tables, a program, a settings file, an empty directory, the installer's own files, and the
// changes an update makes to it, made through the run's file system as an update makes them
// (so that the update's journal sees them).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "support/fault_injection_file_system.h"
#include "dos/file_system.h"
#include "dos/host_file_system.h"
#include "support/kit_fixture.h"
#include "support/sandbox.h"
#include "tools/snapshot.h"
#include "tools/snapshot_guard.h"

namespace qaro::test {

namespace fsys = std::filesystem;

inline constexpr const char* kSys = "C:\\FIRMA\\";

class SnapshotTest : public KitTest {
public:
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

    // The fixture afresh, for the next case of a table.
    void fresh_system() {
        snapshot::stop_journal();
        remove_tree(box_.host('C', "FIRMA"));
        SetUp();
    }

    // Written on the host, past the run's file system: as another program (the suite) writes.
    void put(const std::string& rel, const std::string& bytes) { box_.write_host('C', "FIRMA/" + rel, bytes); }
    std::string get(const std::string& rel) { return box_.read_host('C', "FIRMA/" + rel); }
    // Written through the run's file system, as the update writes.
    void write(const std::string& rel, const std::string& bytes) {
        std::string dos = dos_of(rel);
        ASSERT_TRUE(fs().write_atomic(dos, bytes)) << dos;
    }
    static std::string dos_of(const std::string& rel) {
        std::string dos = std::string(kSys) + rel;
        for (auto& c : dos)
            if (c == '/') c = '\\';
        return dos;
    }

    // Every file and directory below C:\FIRMA with its content and DOS attributes, the copy's
    // directory left out.
    std::map<std::string, std::string> tree() {
        std::map<std::string, std::string> out;
        const fsys::path root = box_.host('C', "FIRMA");
        for (auto& e : fsys::recursive_directory_iterator(root)) {
            std::string rel = fsys::relative(e.path(), root).generic_string();
            if (rel.rfind("_VOR_KOP", 0) == 0) continue;
            auto st = fs().stat(dos_of(rel));
            std::string a = st ? attr::to_letters(st->attributes) : "?";
            out[rel] = a + "|" + (e.is_regular_file() ? box_.read_host('C', "FIRMA/" + rel) : std::string("<dir>"));
        }
        return out;
    }

    // What an update does to the fixture: tables changed in place of the same length, a file
    // removed and added, directories added and removed, attributes changed, the installer's own
    // files changed.
    void update() {
        write("kadry/MAIN.DBF", "EMPLOYEES, NEW STRUCTURE");   // same length: only the CRC tells
        fs().set_attributes("C:\\FIRMA\\EXE\\MAST.EXE", attr::kArchive);
        write("EXE/MAST.EXE", "program of the new version, longer");
        fs().set_attributes("C:\\FIRMA\\EXE\\MAST.EXE", attr::kReadOnly);
        fs().remove_file("C:\\FIRMA\\kadry\\MAIN.CDX");
        fs().remove_file("C:\\FIRMA\\place.dbn");
        write("kadry/NOWA.DBF", "new table");
        fs().make_dir("C:\\FIRMA\\NOWY");
        fs().make_dir("C:\\FIRMA\\NOWY\\PODKAT");
        write("NOWY/PODKAT/X.DBF", "new directory");
        fs().set_attributes("C:\\FIRMA\\NOWY\\PODKAT\\X.DBF", attr::kReadOnly);
        fs().remove_dir("C:\\FIRMA\\kadry\\PUSTY");
        fs().set_attributes("C:\\FIRMA\\SPEC\\ZAS.ZUS", attr::kArchive);
        put("kadry/~Q00FF00.TMP", "torn by the update");
        put("MODYFIK/MAIN.STM", "filled structure");
        put("MODYFIK/NEW.STM", "more material");
    }
    // The update with its journal recording, as the guard starts it after the copy.
    void journaled_update() {
        ASSERT_TRUE(snapshot::start_journal(kSys, {}, false));
        update();
        snapshot::stop_journal();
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

    FaultInjectionFileSystem* faulty() {
        auto f = std::make_unique<FaultInjectionFileSystem>(HostFileSystem::mapped({{'C', box_.host('C')}}, box_.host('C')));
        FaultInjectionFileSystem* p = f.get();
        set_fs(std::move(f));
        return p;
    }

    Sandbox box_;
};

class GuardTest : public SnapshotTest {
protected:
    std::string shown() {
        std::string s;
        for (std::size_t i = 0; i < con_->snapshots.size(); ++i) s += screen_at_wait(i);
        return s;
    }
    GuardResult guard(bool unattended, const std::string& package = "") {
        UpdateGuardOptions o;
        o.unattended = unattended;
        o.by = "test";
        o.package = package;
        return guard_update(kSys, o);
    }
};

}  // namespace qaro::test
