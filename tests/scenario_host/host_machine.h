// A machine for the scenario tests that run on both hosts: a hard disk, a CD drive holding the
// sample installation CD and a diskette drive, each a fresh directory. On POSIX they are C:, D:
// and A: through QARO_DRIVES; on Windows (under wine) they are real drive letters, defined in
// wine's dosdevices for the test's lifetime (A: for the diskette when it is free), since the
// Windows build knows only the machine's own drives.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/sandbox.h"
#include "support/test_programs.h"

namespace qaro::test {

namespace fsys = std::filesystem;

inline std::string read_file(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_file(const std::string& p, const std::string& bytes) {
    fsys::create_directories(fsys::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

class HostMachine {
public:
    HostMachine() {
        root_ = Sandbox::make_temp_dir("qaro-host-");
#ifdef _WIN32
        letters_ = {define_drive("hd", 'P'), define_drive("cd", 'P'), define_drive("a", 'A')};
#else
        letters_ = {'C', 'D', 'A'};
        for (const char* d : {"hd", "cd", "a"}) fsys::create_directories(root_ + "/" + d);
#endif
    }
    ~HostMachine() {
        std::error_code ec;
        for (auto& e : fsys::recursive_directory_iterator(root_, ec))
            fsys::permissions(e.path(), fsys::perms::owner_all, fsys::perm_options::add, ec);
        fsys::remove_all(root_, ec);
#ifdef _WIN32
        for (char l : letters_) unix_shell("rm -f '" + dosdevices_ + "/" + std::string(1, static_cast<char>(l + 32)) + ":'");
#endif
    }
    HostMachine(const HostMachine&) = delete;
    HostMachine& operator=(const HostMachine&) = delete;

    char hd_letter() const { return letters_[0]; }
    char cd_letter() const { return letters_[1]; }
    char a_letter() const { return letters_[2]; }
    // DOS paths on the hard disk: hd_dos("QARO") -> "C:\QARO".
    std::string hd_dos(const std::string& rel = "") const { return std::string(1, hd_letter()) + ":\\" + rel; }

    // Host paths of files on the hard disk, the CD and the diskette ("QARO/EXE/MAST.EXE").
    std::string hd(const std::string& rel = "") const { return host(0, rel); }
    std::string cd(const std::string& rel = "") const { return host(1, rel); }
    std::string a(const std::string& rel = "") const { return host(2, rel); }
    // A scratch directory of the test outside the drives.
    std::string scratch(const std::string& rel = "") const {
        std::string p = root_ + Sandbox::kSep + "scratch";
        return rel.empty() ? p : p + Sandbox::kSep + native(rel);
    }

    ProcessResult qarotool(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {program("qarotool")};
        argv.insert(argv.end(), args.begin(), args.end());
        fsys::create_directories(scratch());
        return run_process(argv, scratch());
    }
    ProcessResult make_cd() { return qarotool({"sample-medium", cd()}); }

    // qarovor started in `cwd` (default: the CD) with a key script; screens go to screens().
    ProcessResult install(const std::vector<std::string>& args, const std::vector<std::string>& keys,
                          const std::string& cwd = "") {
        std::string script;
        for (auto& k : keys) script += k + "\n";
        fsys::create_directories(scratch());
        write_file(scratch("keys.txt"), script);
        std::vector<std::string> argv = {program("qarovor")};
        argv.insert(argv.end(), args.begin(), args.end());
        std::map<std::string, std::string> env = {
            {"QARO_KEYS", scratch("keys.txt")}, {"QARO_SCREEN", scratch("screens.txt")}, {"QARO_TODAY", "20261211"}};
#ifndef _WIN32
        env["QARO_DRIVES"] = "C=" + hd() + ";D=" + cd() + ";A=" + a();
#endif
        return run_process(argv, cwd.empty() ? cd() : cwd, env);
    }
    std::string screens() const { return read_file(scratch("screens.txt")); }
    void clear_screens() const {
        std::error_code ec;
        fsys::remove(scratch("screens.txt"), ec);
    }

    // A key-script line that puts diskette directory `set_dir` into the diskette drive.
    std::string swap_command(const std::string& set_dir) const {
#ifdef _WIN32
        return "!del /q " + a() + "* >nul & copy /y \"" + set_dir + "\\*\" " + a() + " >nul";
#else
        return "!rm -rf '" + a() + "'/* && cp '" + set_dir + "'/* '" + a() + "'/";
#endif
    }
    // Puts diskette directory `set_dir` into the drive now.
    void insert(const std::string& set_dir) const {
        std::error_code ec;
        for (auto& e : fsys::directory_iterator(a(), ec)) fsys::remove_all(e.path(), ec);
        for (auto& e : fsys::directory_iterator(set_dir)) fsys::copy(e.path(), fsys::path(a()) / e.path().filename());
    }

private:
    static std::string native(std::string rel) {
        for (auto& c : rel)
            if (c == '/') c = Sandbox::kSep;
        return rel;
    }
    std::string host(int i, const std::string& rel) const {
#ifdef _WIN32
        return std::string(1, letters_[i]) + ":\\" + native(rel);
#else
        static const char* const dirs[] = {"hd", "cd", "a"};
        std::string p = root_ + "/" + dirs[i];
        return rel.empty() ? p + "/" : p + "/" + rel;
#endif
    }

#ifdef _WIN32
    // The Unix path of a Windows path (wine's own conversion).
    static std::string unix_path(const std::string& win) {
        using Fn = char*(CDECL*)(const wchar_t*);
        auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!fn) throw std::runtime_error("not running under wine: the drive sandbox needs wine's dosdevices");
        char* u = fn(wide(win).c_str());
        if (!u) throw std::runtime_error("no Unix path for " + win);
        std::string r = u;
        ::HeapFree(::GetProcessHeap(), 0, u);
        return r;
    }
    // Runs a Unix command line through /bin/sh (wine starts Unix programs too; it cannot wait
    // for them, so callers look for the effect).
    static void unix_shell(const std::string& command) {
        std::wstring line = L"Z:\\bin\\sh -c " + quoted(wide(command));
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            ::WaitForSingleObject(pi.hProcess, 10000);
            ::CloseHandle(pi.hThread);
            ::CloseHandle(pi.hProcess);
        }
    }
    // Makes directory `name` of the sandbox a drive: the first free letter from `first` on whose
    // dosdevices link this test wins (two tests may race for one letter; the marker tells).
    char define_drive(const std::string& name, char first) {
        std::string dir = root_ + "\\" + name;
        fsys::create_directories(dir);
        std::string marker = "qaro-drive-" + fsys::path(root_).filename().string() + "-" + name;
        write_file(dir + "\\" + marker, "");
        if (dosdevices_.empty()) {
            std::string c = unix_path("C:\\");
            while (!c.empty() && c.back() == '/') c.pop_back();
            dosdevices_ = c.substr(0, c.rfind('/'));
        }
        std::string unix_dir = unix_path(dir);
        for (char l = first; l <= 'Z'; ++l) {
            wchar_t root[4] = {static_cast<wchar_t>(l), L':', L'\\', 0};
            if (::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) continue;
            // -T: when another test took the letter first, fail instead of putting a link into
            // that test's directory (ln's way with an existing link to a directory).
            unix_shell("ln -sT '" + unix_dir + "' '" + dosdevices_ + "/" + std::string(1, static_cast<char>(l + 32)) + ":'");
            std::string probe = std::string(1, l) + ":\\" + marker;
            for (int i = 0; i < 200; ++i) {
                if (::GetDriveTypeW(root) != DRIVE_NO_ROOT_DIR) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (fsys::exists(probe)) {
                fsys::remove(probe);
                return l;
            }
        }
        throw std::runtime_error("no free drive letter for " + name);
    }
    std::string dosdevices_;
#endif

    std::string root_;
    std::vector<char> letters_;
};

}  // namespace qaro::test
