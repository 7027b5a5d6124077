/*
 * Implements the interpreter's file commands on top of fs(). find_file_command maps a command
 * word, in any case, to one of the handlers. file_command_paths lists what such a call would
 * touch, so it can be checked against a confinement before the handler runs. Handlers check
 * argument counts or switches first and write DOS-style messages. del, copy, ren and attrib go on
 * with the remaining files after one fails and return 1 at the end. Wildcards are expanded through
 * fs().list, and matching_files serves both del and copy.
 */
#include "shell/file_commands.h"

#include <cstdio>

#include "dos/file_system.h"
#include "shell/command_line.h"
#include "values/value.h"
#include "values/wildcard.h"

namespace qaro::shell {

namespace {

// A lone "/" is not a switch and is taken as a name.
bool is_switch(const std::string& a) { return a.size() > 1 && a[0] == '/'; }

// Splits switches from names; false (and a message) on a switch not in `accepted`.
bool take_switches(const std::vector<std::string>& args, std::initializer_list<const char*> accepted,
                   std::vector<std::string>& names, std::vector<std::string>& switches, ShellOutput& out) {
    for (auto& a : args) {
        if (!is_switch(a)) {
            names.push_back(a);
            continue;
        }
        bool known = false;
        for (const char* s : accepted) known = known || equal_nocase(a, s);
        if (!known) {
            out.line("Invalid switch - " + a);
            // The first unknown switch aborts the whole command before any name is acted on.
            return false;
        }
        switches.push_back(lower(a));
    }
    return true;
}

// A directory given as "X:", "...\" or an existing directory name.
bool names_directory(const std::string& p) {
    // An empty destination, as in a one-name copy, stands for the current directory.
    if (p.empty()) return true;
    char last = p.back();
    return last == '\\' || last == '/' || (p.size() == 2 && p[1] == ':') || fs().is_dir(p);
}

std::string in_directory(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    char last = dir.back();
    // No separator is added after "X:", "\" or "/", so "C:" and "A.TXT" give "C:A.TXT".
    return (last == '\\' || last == '/' || last == ':') ? dir + name : join_path(dir, name);
}

// The files a name stands for: every normal file of a directory, the matches of a wildcard, or
// the one file named. Hidden and system files are left out, as DOS does.
std::vector<std::string> matching_files(const std::string& name) {
    // An existing directory without wildcards stands for every file in it, via "*.*".
    std::string pattern = (!has_wildcards(name) && fs().is_dir(name)) ? in_directory(name, "*.*") : name;
    std::vector<std::string> out;
    if (has_wildcards(pattern)) {
        std::string dir = split_name(pattern).dir;
        for (auto& e : fs().list(pattern))
            if (!(e.attributes & attr::kDirectory)) out.push_back(dir + e.name);
        return out;
    }
    auto st = fs().stat(pattern);
    // A single named file must exist and be neither a directory, hidden nor system, or nothing is
    // returned.
    if (st && !(st->attributes & (attr::kDirectory | attr::kHidden | attr::kSystem))) out.push_back(pattern);
    return out;
}

int cmd_cd(const std::vector<std::string>& args, ShellOutput& out) {
    // No argument, or a bare drive such as "d:", prints that drive's current directory ("D:\"
    // followed by it) instead of changing it.
    if (args.empty() || (args[0].size() == 2 && args[0][1] == ':')) {
        char drive = args.empty() ? fs().current_drive() : static_cast<char>(upper(args[0])[0]);
        if (!fs().drive_available(drive)) {
            out.line("Invalid drive");
            return 1;
        }
        out.line(std::string(1, drive) + ":\\" + fs().current_dir(drive));
        return 0;
    }
    if (args.size() > 1) {
        out.line("Too many parameters - " + args[1]);
        return 1;
    }
    if (!fs().change_dir(args[0])) {
        out.line("Invalid directory");
        return 1;
    }
    return 0;
}

int cmd_md(const std::vector<std::string>& args, ShellOutput& out) {
    if (args.size() != 1) {
        out.line(args.empty() ? "Required parameter missing" : "Too many parameters - " + args[1]);
        return 1;
    }
    if (!fs().make_dir(args[0])) {
        out.line("Unable to create directory");
        return 1;
    }
    return 0;
}

int cmd_rd(const std::vector<std::string>& args, ShellOutput& out) {
    if (args.size() != 1) {
        out.line(args.empty() ? "Required parameter missing" : "Too many parameters - " + args[1]);
        return 1;
    }
    // is_dir is checked first, so a file name gets the same message as a non-empty directory.
    if (!fs().is_dir(args[0]) || !fs().remove_dir(args[0])) {
        out.line("Invalid path, not directory,");
        out.line("or directory not empty");
        return 1;
    }
    return 0;
}

int cmd_del(const std::vector<std::string>& args, ShellOutput& out) {
    std::vector<std::string> names, switches;
    if (!take_switches(args, {"/q", "/p"}, names, switches, out)) return 1;
    if (names.empty()) {
        out.line("Required parameter missing");
        return 1;
    }
    int rc = 0;
    for (auto& n : names) {
        auto files = matching_files(n);
        // A name without files sets rc to 1, but the other names are still deleted.
        if (files.empty()) {
            out.line("File not found - " + n);
            rc = 1;
        }
        for (auto& f : files) {
            if (!fs().remove_file(f)) {   // read-only files stay
                out.line("Access denied - " + f);
                rc = 1;
            }
        }
    }
    return rc;
}

int cmd_copy(const std::vector<std::string>& args, ShellOutput& out) {
    std::vector<std::string> names, switches;
    if (!take_switches(args, {"/y", "/-y", "/v", "/a", "/b"}, names, switches, out)) return 1;
    if (names.empty() || names.size() > 2) {
        out.line(names.empty() ? "Required parameter missing" : "Too many parameters - " + names[2]);
        return 1;
    }
    const std::string& src = names[0];
    if (src.find('+') != std::string::npos) {
        out.line("Combining files is not supported - " + src);
        return 1;
    }
    std::string dst = names.size() > 1 ? names[1] : std::string();
    auto sources = matching_files(src);
    if (sources.empty()) {
        out.line("File not found - " + src);
        return 1;
    }
    // A one-name copy has dst empty, so to_dir holds and each file lands in the current directory
    // under its own name. A source that is already there then hits the onto-itself check below.
    bool to_dir = names_directory(dst);
    // "copy *.TXT *.BAK" maps each source name through apply_name_pattern inside the destination's
    // directory part.
    bool to_pattern = !to_dir && has_wildcards(dst);
    if (!to_dir && !to_pattern && sources.size() > 1) {
        // DOS would append them all into one file; no batch of ours wants that.
        out.line("Cannot copy several files onto one file - " + dst);
        return 1;
    }
    int rc = 0, copied = 0;
    for (auto& s : sources) {
        std::string name = split_name(s).name;
        std::string target = to_dir       ? in_directory(dst, name)
                             : to_pattern ? split_name(dst).dir + apply_name_pattern(split_name(dst).name, name)
                                          : dst;
        // Both sides are resolved to full paths and compared ignoring case, so "A.TXT" and
        // ".\a.txt" count as the same file.
        if (equal_nocase(fs().full_path(s), fs().full_path(target))) {
            out.line("File cannot be copied onto itself - " + s);
            rc = 1;
            continue;
        }
        // Batch files overwrite without asking, as COPY does inside a batch.
        if (!fs().copy_file(s, target, true)) {
            out.line((fs().last_error() == doserr::kAccessDenied ? "Access denied - " : "Cannot copy to ") + target);
            rc = 1;
            continue;
        }
        ++copied;
    }
    char line[48];
    // The count is right-aligned in nine columns, e.g. "        2 file(s) copied", and is printed
    // even when some copies failed.
    std::snprintf(line, sizeof line, "%9d file(s) copied", copied);
    out.line(line);
    return rc;
}

int cmd_ren(const std::vector<std::string>& args, ShellOutput& out) {
    if (args.size() != 2) {
        out.line(args.size() < 2 ? "Required parameter missing" : "Too many parameters - " + args[2]);
        return 1;
    }
    const std::string& to = args[1];
    // The new name must be a bare name; the file stays in the source's directory.
    if (to.find_first_of("\\/:") != std::string::npos) {
        out.line("Invalid parameter - " + to);
        return 1;
    }
    auto from = split_name(args[0]);
    std::vector<std::string> names;
    if (has_wildcards(args[0])) {
        for (auto& e : fs().list(args[0]))
            if (!(e.attributes & attr::kDirectory)) names.push_back(e.name);
    } else if (fs().exists(args[0])) {
        names.push_back(from.name);
    }
    if (names.empty()) {
        out.line("File not found - " + args[0]);
        return 1;
    }
    int rc = 0;
    for (auto& n : names) {
        std::string target = has_wildcards(to) ? apply_name_pattern(to, n) : to;
        // Both names get the source's directory part, so "ren C:\D\*.TXT *.BAK" renames C:\D\A.TXT
        // to C:\D\A.BAK.
        if (!fs().rename(from.dir + n, from.dir + target)) {
            out.line("Duplicate file name or file not found");
            rc = 1;
        }
    }
    return rc;
}

int cmd_attrib(const std::vector<std::string>& args, ShellOutput& out) {
    unsigned set = 0, clear = 0;
    std::vector<std::string> names;
    for (auto& a : args) {
        // Only two-character "+X" or "-X" arguments are flags, and from_letters is masked to
        // read-only, hidden, system and archive; a letter outside those gives 0 and the message.
        if (a.size() == 2 && (a[0] == '+' || a[0] == '-')) {
            unsigned bit = attr::from_letters(a.substr(1)) & (attr::kReadOnly | attr::kHidden | attr::kSystem | attr::kArchive);
            if (!bit) {
                out.line("Invalid switch - " + a);
                return 1;
            }
            (a[0] == '+' ? set : clear) |= bit;
        } else {
            names.push_back(a);
        }
    }
    // Without a name, attrib works on everything in the current directory.
    if (names.empty()) names.push_back("*.*");
    int rc = 0;
    for (auto& n : names) {
        std::string dir = split_name(n).dir;
        // Hidden and system entries are requested too, unlike matching_files, so attrib can show
        // and change them.
        auto entries = fs().list(n, attr::kHidden | attr::kSystem);
        if (entries.empty()) {
            out.line("File not found - " + n);
            rc = 1;
        }
        for (auto& e : entries) {
            std::string p = dir + e.name;
            if (!set && !clear) {
                // Columns are A at 0, S at 2, H at 3 and R at 4, so an archived read-only file
                // shows "A   R ".
                std::string flags = "      ";
                if (e.attributes & attr::kArchive) flags[0] = 'A';
                if (e.attributes & attr::kSystem) flags[2] = 'S';
                if (e.attributes & attr::kHidden) flags[3] = 'H';
                if (e.attributes & attr::kReadOnly) flags[4] = 'R';
                out.line(flags + "  " + fs().full_path(p));
                continue;
            }
            // Clear is applied before set, and the directory bit is always dropped: R|A with "-R"
            // leaves A.
            unsigned bits = ((e.attributes & ~clear) | set) & ~attr::kDirectory;
            if (!fs().set_attributes(p, bits)) {
                out.line("Access denied - " + p);
                rc = 1;
            }
        }
    }
    return rc;
}

int cmd_type(const std::vector<std::string>& args, ShellOutput& out) {
    if (args.size() != 1) {
        out.line(args.empty() ? "Required parameter missing" : "Too many parameters - " + args[1]);
        return 1;
    }
    std::string text;
    // is_file is checked first, so a directory name is reported as not found.
    if (!fs().is_file(args[0]) || !fs().read_all(args[0], text)) {
        out.line("File not found - " + args[0]);
        return 1;
    }
    out.write(text);
    return 0;
}

}  // namespace

std::vector<std::string> file_command_paths(std::string_view word, const std::vector<std::string>& args) {
    std::string w = lower(word);
    std::vector<std::string> paths;
    if (w == "cd" || w == "chdir") return paths;
    if (w == "attrib") {
        for (auto& a : args)
            if (!(a.size() == 2 && (a[0] == '+' || a[0] == '-'))) paths.push_back(a);
        if (paths.empty()) paths.push_back("*.*");
        return paths;
    }
    for (auto& a : args)
        if (!is_switch(a)) paths.push_back(a);
    // "copy A:\X.TXT" yields {"A:\X.TXT", "."}, the implied destination.
    if ((w == "copy") && paths.size() == 1) paths.push_back(".");   // copies into the current directory
    // The new name is checked where ren will create it: "ren C:\D\A.TXT B.TXT" gives "C:\D\B.TXT"
    // as the second path.
    if ((w == "ren" || w == "rename") && paths.size() == 2) paths[1] = split_name(paths[0]).dir + paths[1];
    return paths;
}

FileCommand find_file_command(std::string_view word) {
    struct Entry {
        const char* name;
        FileCommand fn;
    };
    static const Entry kTable[] = {
        {"cd", cmd_cd},       {"chdir", cmd_cd},      {"md", cmd_md},     {"mkdir", cmd_md},
        {"rd", cmd_rd},       {"rmdir", cmd_rd},      {"del", cmd_del},   {"erase", cmd_del},
        {"copy", cmd_copy},   {"ren", cmd_ren},       {"rename", cmd_ren}, {"attrib", cmd_attrib},
        {"type", cmd_type},
    };
    // Aliases such as "md"/"mkdir" and "del"/"erase" map to the same handler, and the search
    // compares names ignoring case.
    for (auto& e : kTable)
        if (equal_nocase(word, e.name)) return e.fn;
    return nullptr;
}

}  // namespace qaro::shell
