// A migration stopped at any file operation (a power cut, a kill) leaves every table and
// variable file of the system readable and either as it was before the migration or in one of the
// states a step of the migration put it in, with its memo file matching it.
//
// A reference run through the fault-injecting file system records, after every rename, copy or
// deletion onto a file of the system, that file's content: these are the states a file may be in.
// Then the migration of a fresh copy is stopped in a child process at operation k, for k spread
// over the whole run (every operation when the run is short), and every file is checked.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "host/environment.h"
#include "migration_fixture.h"
#include "scratch_dir.h"
#include "modyfik/modyfik.h"
#include "support/fault_injection_file_system.h"
#include "dos/host_file_system.h"
#include "variable_files/variable_store.h"
#include "values/variable_text.h"

namespace qaro::test {
namespace {

namespace fsys = std::filesystem;

bool is_variable_file(const std::string& rel) {
    std::string u = upper(rel);
    return (u.size() > 4 && u.substr(u.size() - 4) == ".XPF") || u == "SPEC/ZAS.ZUS";
}
bool is_table(const std::string& rel) {
    std::string u = upper(rel);
    for (const char* ext : {".DBF", ".DBN", ".DBP"})
        if (u.size() > 4 && u.substr(u.size() - 4) == ext) return true;
    return false;
}
bool is_own_temporary(const std::string& rel) {
    std::string name = fsys::path(rel).filename().string();
    return name.size() > 2 && name[0] == '~' && (name[1] == 'Q' || name[1] == 'q');
}

// The system's tables and variable files, relative host paths (the migration's working directory
// and our own temporary files left out).
std::set<std::string> system_files(const fsys::path& root) {
    std::set<std::string> out;
    for (auto& e : fsys::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        std::string rel = fsys::relative(e.path(), root).generic_string();
        if (upper(rel).rfind("MODYFIK/", 0) == 0 || is_own_temporary(rel)) continue;
        if (is_table(rel) || is_variable_file(rel)) out.insert(rel);
    }
    return out;
}

std::string dos(std::string rel) {
    for (auto& c : rel)
        if (c == '/') c = '\\';
    return "C:\\QARO\\" + rel;
}

// What a reader finds in the file: "-" when it is missing, "!reason" when it cannot be read.
std::string content(const std::string& rel) {
    std::string path = dos(rel);
    if (!fs().is_file(path)) return "-";
    if (is_variable_file(rel)) {
        VariableSet set;
        std::string err;
        if (!restore_variables(path, &err, set)) return "!" + err;
        std::string s;
        for (auto* v : set.all()) s += variable_line(*v) + "\n";
        return s;
    }
    std::string err;
    auto t = DbfTable::open(path, {true, true}, err);
    if (!t) return "!" + err;
    if (!t->warning().empty()) return "!" + t->warning();
    std::string s;
    for (auto& f : t->structure()) s += f.name + " " + f.type + std::to_string(f.width) + "." + std::to_string(f.decimals) + ";";
    s += "\n";
    for (std::uint32_t r = 1; r <= t->record_count(); ++r) {
        if (!t->go(r)) return "!" + t->error();
        s += t->deleted() ? "*" : " ";
        for (std::size_t i = 0; i < t->structure().size(); ++i) {
            if (t->structure()[i].type == 'M') {
                auto text = t->memo_text(t->memo_block(static_cast<int>(i)));
                if (!text) return "!" + t->error();
                s += "[" + *text + "]";
            } else {
                s += std::string(t->field_bytes(static_cast<int>(i)), static_cast<std::size_t>(t->structure()[i].width)) + "|";
            }
        }
        s += "\n";
    }
    return s;
}

// The file a changed DOS path belongs to, as a relative host path ("" when it is none of them).
std::string system_file_of(const std::string& dos_path, const fsys::path& root) {
    std::string p = fs().host_path(dos_path).value_or("");
    if (p.empty()) return "";
    std::error_code ec;
    std::string rel = fsys::relative(p, root, ec).generic_string();
    if (ec || rel.rfind("..", 0) == 0) return "";
    // A memo file stands for its table.
    std::string u = upper(rel);
    if (u.size() > 4 && u.substr(u.size() - 4) == ".DBT") {
        for (const char* ext : {".DBF", ".dbf", ".Dbf"}) {
            std::string t = rel.substr(0, rel.size() - 4) + ext;
            if (fsys::exists(root / t)) return t;
        }
        return "";
    }
    if (is_own_temporary(rel) || u.rfind("MODYFIK/", 0) == 0) return "";
    return (is_table(rel) || is_variable_file(rel)) ? rel : "";
}

class CrashSafetyTest : public MigrationTest {
protected:
    // Real directories: the runs are checked by reading them with the host's own calls.
    CrashSafetyTest() : MigrationTest(SandboxHost::Real) {}
    // Makes `root` a drive C: holding the sample system in C:\QARO, with the run's settings.
    void use_drive(const fsys::path& c_root, bool faulty, FaultInjectionFileSystem** wrapper) {
        auto disk = HostFileSystem::mapped(std::map<char, std::string>{{'C', c_root.string()}}, (c_root / "QARO").string());
        if (!faulty) {
            set_fs(std::move(disk));
            return;
        }
        auto f = std::make_unique<FaultInjectionFileSystem>(std::move(disk));
        *wrapper = f.get();
        set_fs(std::move(f));
    }
    void start_run() {
        work_areas().close_all();
        work_areas().set_hide_deleted(true);
        reset_screen_kit();
        variables().clear();
        con_->keys.clear();   // every question gets the cautious answer, in every run alike
    }
};

TEST_F(CrashSafetyTest, StoppedAnywhereEveryTableIsOldOrNewAndReadable) {
    const ScratchDir scratch("qaro-crash", sandbox_.root());
    const fsys::path& base = scratch.path();
    const fsys::path pristine = base / "pristine";
    fsys::create_directories(pristine / "QARO");
    use_drive(pristine, false, nullptr);
    std::string err;
    ASSERT_TRUE(sample::write_old_system("C:\\QARO", &err)) << err;
    ASSERT_TRUE(sample::write_migration_material("C:\\QARO", &err)) << err;

    // The states each file may be in: before the migration, and after each change made to it.
    std::map<std::string, std::set<std::string>> valid;
    const std::set<std::string> before = system_files(pristine / "QARO");
    for (auto& f : before) valid[f].insert(content(f));

    const fsys::path ref = base / "reference";
    fsys::copy(pristine, ref, fsys::copy_options::recursive);
    FaultInjectionFileSystem* wrapper = nullptr;
    use_drive(ref, true, &wrapper);
    const fsys::path ref_root = ref / "QARO";
    std::set<std::uint64_t> commits;   // operations that put a file of the system in place
    // Only an operation that puts a whole file in place (a rename, a replacement, a copy onto the
    // table or variable file itself) makes a new state; a deletion or a memo file's replacement
    // never does: a table must read as one of its states at every moment in between.
    wrapper->set_observer([&](const FaultInjectionFileSystem::Operation& op) {
        using K = FaultInjectionFileSystem::Kind;
        if (op.kind != K::Replace && op.kind != K::Rename && op.kind != K::Copy && op.kind != K::Remove) return;
        commits.insert(op.number);
        std::string rel = system_file_of(op.path, ref_root);
        if (op.kind == K::Remove || rel.empty() || upper(op.path).ends_with(".DBT")) return;
        valid[rel].insert(content(rel));
    });
    start_run();
    MODYFIK(true);
    const std::uint64_t total = wrapper->operations();
    wrapper->set_observer(nullptr);
    // The end state of every file, a table the migration removes included.
    std::set<std::string> all = system_files(ref_root);
    for (auto& [f, states] : valid) all.insert(f);
    for (auto& f : all) valid[f].insert(content(f));
    // A file the migration made did not exist before it.
    for (auto& [f, states] : valid)
        if (!before.count(f)) states.insert("-");
    ASSERT_GT(total, 50u) << "the sample migration changed almost nothing";
    ASSERT_FALSE(commits.empty());

    // Every operation of a short run; otherwise a spread over the run plus the operations around
    // every commit, where a stop matters most.
    std::size_t budget = 400;
    if (auto e = environment().get("QARO_CRASH_POINTS")) budget = static_cast<std::size_t>(std::atoi(e->c_str()));
    std::set<std::uint64_t> points;
    if (total <= budget) {
        for (std::uint64_t k = 1; k <= total; ++k) points.insert(k);
    } else {
        for (std::uint64_t c : commits)
            for (std::uint64_t k : {c - 1, c, c + 1})
                if (k >= 1 && k <= total) points.insert(k);
        std::uint64_t step = std::max<std::uint64_t>(1, total / (budget / 2));
        for (std::uint64_t k = 1; k <= total; k += step) points.insert(k);
    }

    const fsys::path run = base / "run";
    std::size_t checked = 0;
    for (std::uint64_t k : points) {
        fsys::remove_all(run);
        fsys::copy(pristine, run, fsys::copy_options::recursive);
        pid_t pid = ::fork();
        if (pid == 0) {
            FaultInjectionFileSystem* w = nullptr;
            use_drive(run, true, &w);
            w->arm(k, FaultInjectionFileSystem::Fault::Stop);
            w->set_stop_handler([] { ::_exit(0); });
            start_run();
            MODYFIK(true);
            ::_exit(3);   // the stop point was never reached
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << "stop at operation " << k << ": the child crashed (signal " << WTERMSIG(status) << ")";
        ASSERT_EQ(WEXITSTATUS(status), 0) << "stop at operation " << k << " was not reached";
        use_drive(run, false, nullptr);
        std::set<std::string> files = system_files(run / "QARO");
        for (auto& [f, states] : valid) files.insert(f);
        for (const auto& f : files) {
            std::string c = content(f);
            EXPECT_NE(c[0], '!') << "stop at operation " << k << " of " << total << ": " << f << " cannot be read: " << c;
            EXPECT_TRUE(valid[f].count(c)) << "stop at operation " << k << " of " << total << ": " << f
                                           << " is neither as it was nor as a step left it";
        }
        ++checked;
        if (HasFailure()) break;
    }
    std::printf("crash safety: %zu stop points over %llu operations, %zu files\n", checked,
                static_cast<unsigned long long>(total), valid.size());
}

}  // namespace
}  // namespace qaro::test
