// Scenario tests: the real qarovor and qarotool binaries in a drive sandbox on the host.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"
#include "support/test_programs.h"

namespace qaro::scenario {

namespace fsys = std::filesystem;

inline std::string bin(const std::string& name) { return test::program(name); }

using Result = test::ProcessResult;

// Runs a program in `cwd` with extra environment variables; waits for it.
inline Result run(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::map<std::string, std::string>& env = {}) {
    return test::run_process(argv, cwd, env);
}

inline std::string read_file(const fsys::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a shell command prints (stdout; add "2>&1" for both), with "EXIT FAILURE" on a line of its
// own when it fails.
inline std::string command_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "cannot run: " + cmd;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    if (pclose(p) != 0) out += "\nEXIT FAILURE";
    return out;
}

inline void write_file(const fsys::path& p, const std::string& bytes) {
    fsys::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A small disk: a tmpfs of `size` ("2m") mounted on the host directory `dir` (a machine's drive)
// and unmounted again at the end; mounted() is false where the host does not allow it.
class SmallDrive {
public:
    SmallDrive(const std::string& dir, const std::string& size) : dir_(dir) {
        mounted_ = std::system(("mount -t tmpfs -o size=" + size + " tmpfs '" + dir_ + "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallDrive() {
        if (mounted_) (void)std::system(("umount '" + dir_ + "'").c_str());
    }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string dir_;
    bool mounted_ = false;
};

// A machine with a hard disk C:, a CD drive D: holding the sample installation CD and a
// diskette drive A:.
class Machine {
public:
    Machine() : root_(test::make_temp_dir("qaro-scenario").string()) {
        fsys::create_directories(root_ + "/c");
        fsys::create_directories(root_ + "/d");
        fsys::create_directories(root_ + "/a");
    }
    ~Machine() { test::remove_tree(root_); }
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Writes the sample CD into D:. Returns qarotool's result.
    Result make_cd() { return run({bin("qarotool"), "sample-medium", cd()}, root_); }

    // The previous version installed from its sample CD into C:\QARO (unattended, modules PBK),
    // then the current version's CD in D:, no screens kept. "" when all went well, otherwise what
    // failed with the program's output.
    std::string install_previous_version() {
        auto r = run({bin("qarotool"), "sample-medium", cd(), "--old"}, root_);
        if (r.exit_code != 0) return "the previous version's CD: " + r.output;
        r = install({"K", "B", "C:\\QARO", "", "PBK"}, {"\"Biuro Rachunkowe\"", "ENTER", "ENTER"});
        if (r.exit_code != 1) return "the previous version's installation: " + r.output;
        fsys::remove_all(cd());
        fsys::create_directories(cd());
        r = make_cd();
        if (r.exit_code != 0) return "the current version's CD: " + r.output;
        clear_screens();
        return "";
    }

    std::string c(const std::string& rel = "") const { return root_ + "/c" + (rel.empty() ? "" : "/" + rel); }
    std::string cd(const std::string& rel = "") const { return root_ + "/d" + (rel.empty() ? "" : "/" + rel); }
    // The diskette drive A:.
    std::string a(const std::string& rel = "") const { return root_ + "/a" + (rel.empty() ? "" : "/" + rel); }
    const std::string& root() const { return root_; }

    // Runs qarovor from the CD with a key script (one item per line); screens go to screens().
    // `env`: further environment variables (QARO_LOG, QARO_LOCK_WAIT).
    Result install(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                   const std::map<std::string, std::string>& env = {}) {
        std::string script;
        for (auto& k : keys) script += k + "\n";
        write_file(root_ + "/keys.txt", script);
        std::vector<std::string> argv = {bin("qarovor")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::map<std::string, std::string> all = {{"QARO_DRIVES", "C=" + c() + ";D=" + cd() + ";A=" + a()},
                                                  {"QARO_KEYS", root_ + "/keys.txt"},
                                                  {"QARO_SCREEN", root_ + "/screens.txt"},
                                                  {"QARO_TODAY", today_}};
        all.insert(env.begin(), env.end());
        return run(argv, cwd_.empty() ? cd() : cwd_, all);
    }
    std::string screens() const { return read_file(root_ + "/screens.txt"); }
    void clear_screens() { fsys::remove(root_ + "/screens.txt"); }
    void set_today(const std::string& d) { today_ = d; }
    void set_cwd(const std::string& host_dir) { cwd_ = host_dir; }

    // An installed sample system of the previous version in C:\QARO with the new version's
    // MODYFIK\ material (qarotool sample-system).
    Result sample_system(const std::string& rel = "QARO", bool material = true) {
        std::vector<std::string> argv = {bin("qarotool"), "sample-system", c(rel)};
        if (!material) argv.push_back("--no-material");
        return run(argv, root_);
    }
    // qarotool migrate on C:\`rel` with a key script; screens go to screens().
    Result migrate(const std::string& rel, const std::vector<std::string>& keys,
                   const std::vector<std::string>& extra = {}) {
        std::string script;
        for (auto& k : keys) script += k + "\n";
        write_file(root_ + "/keys.txt", script);
        std::vector<std::string> argv = {bin("qarotool"), "migrate", "C:\\" + rel};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return run(argv, root_,
                   {{"QARO_DRIVES", "C=" + c() + ";D=" + cd() + ";A=" + a()},
                    {"QARO_KEYS", root_ + "/keys.txt"},
                    {"QARO_SCREEN", root_ + "/screens.txt"},
                    {"QARO_TODAY", today_}});
    }

    // Variables of a current variable file as qarotool lists them, texts as their stored bytes.
    std::string xpf(const std::string& host_path) {
        return run({bin("qarotool"), "xpf", host_path, "--cp", "raw"}, root_).output;
    }

private:
    std::string root_;
    std::string cwd_;
    std::string today_ = "20261211";
};

}  // namespace qaro::scenario
