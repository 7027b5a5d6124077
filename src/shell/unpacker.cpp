/*
 * Carries out an unpacker command line. parse_options turns the arguments into Options, and
 * Extraction then resolves the archive names, creates the destination and walks each archive
 * member by member through ArchiveReader. Each member path is checked with safe_member_parts,
 * matched against the masks and, when a Confinement is given, checked against its protected trees.
 * Only then is a directory created, a file written through a temporary file, or a hard-link member
 * copied from its source. Every failure passes through fail, which keeps the first exit code for
 * the return value and the first code of 2 or more for the caller's UnpackerFailure.
 */
#include "shell/unpacker.h"

#include "dos/dos_error_text.h"
#include "dos/file_system.h"
#include "host/host_time.h"
#include "shell/archive_reader.h"
#include "shell/command_line.h"
#include "shell/member_path.h"
#include "values/value.h"
#include "values/wildcard.h"

namespace qaro::shell {

namespace {

// fail keeps the first of these codes that is raised. Only codes from kFatal up are copied into
// UnpackerFailure, so kNotOverwritten on its own never fills it.
enum Code { kOk = 0, kNotOverwritten = 1, kFatal = 2, kDataError = 3, kWriteError = 5, kOpenError = 6,
            kUserError = 7, kCreateError = 9, kNoFiles = 10 };

// Ask is the default. With nobody to answer in a batch, it leaves an existing file alone and
// counts it as code 1. -y or -o+ give Always, and -o- gives Never.
enum class Overwrite { Ask, Always, Never };

// with_paths is true for x and false for e. dest is the argument as typed, and is empty when none
// was given; the current directory is used then.
struct Options {
    bool with_paths = true;
    Overwrite overwrite = Overwrite::Ask;
    bool quiet = false;
    std::string archive;
    std::vector<std::string> masks;
    std::string dest;
};

// Creates `dir` and every missing directory above it.
bool make_dirs(const std::string& dir) {
    // Works on the full path so that a relative dest gets its drive. A full path not of the form
    // "X:..." is refused rather than walked.
    std::string full = fs().full_path(dir);
    if (fs().is_dir(full)) return true;
    if (full.size() < 3 || full[1] != ':') return false;
    std::string cur = full.substr(0, 3);   // "C:\"
    std::size_t i = 3;
    // Walks one backslash-separated component at a time and creates each missing one: for "C:\A\B"
    // it checks C:\A, then C:\A\B. Empty components from a doubled or trailing backslash are
    // skipped, since there j == i.
    while (i <= full.size()) {
        auto j = full.find('\\', i);
        if (j == std::string::npos) j = full.size();
        if (j > i) {
            cur = join_path(cur, full.substr(i, j - i));
            if (!fs().is_dir(cur)) {
                // A file of the same name in the way, or a failed creation, ends the walk with
                // false. Directories already created by then stay.
                if (fs().exists(cur) || !fs().make_dir(cur)) return false;
            }
        }
        i = j + 1;
    }
    return true;
}

// Joins the first `count` parts with backslashes. extract_file passes size() - 1 to get the parent
// directory, so A, B, C.TXT with count 2 gives A\B.
std::string join_parts(const std::vector<std::string>& parts, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
        if (i) s += '\\';
        s += parts[i];
    }
    return s;
}

// Precondition: `a` is not empty, because parse_options skips empty arguments. A trailing slash or
// backslash, or a bare drive such as "D:", marks the destination.
bool is_dest_argument(const std::string& a) {
    char last = a.back();
    return last == '\\' || last == '/' || (a.size() == 2 && a[1] == ':');
}

class Extraction {
public:
    // Keeps references to the options and the output, so both must outlive the object;
    // run_unpacker uses it only as a temporary.
    Extraction(const Options& o, ShellOutput& out, UnpackerFailure* failure, const Confinement* confinement)
        : o_(o), out_(out), failure_(failure), confinement_(confinement) {}

    int run() {
        std::vector<std::string> archives;
        // A wildcard archive name expands to every matching plain file. Each is prefixed with the
        // pattern's directory, because the listing gives bare names.
        if (has_wildcards(o_.archive)) {
            std::string dir = split_name(o_.archive).dir;
            for (auto& e : fs().list(o_.archive))
                if (!(e.attributes & attr::kDirectory)) archives.push_back(dir + e.name);
            if (archives.empty()) {
                // archive_ takes the name as typed, since no file exists whose full path could be
                // reported.
                archive_ = o_.archive;
                fail(kNoFiles, "No archives found: " + o_.archive, "", "no archive matches the name");
                return code_;
            }
        } else {
            std::string name = o_.archive;
            // ".rar" is tried only when the name is not a file and has no extension. "DATA"
            // becomes "DATA.rar" if that exists, while "DATA.ZIP" is kept as it is.
            if (!fs().is_file(name) && extension_of(name).empty() && fs().is_file(name + ".rar")) name += ".rar";
            archives.push_back(name);
        }
        // An empty dest means the current directory. A trailing backslash is stripped before
        // full_path, so "C:\OUT\" and "C:\OUT" give the same dest_.
        dest_ = fs().full_path(o_.dest.empty() ? std::string(".") : strip_backslash(o_.dest));
        if (!make_dirs(dest_)) {
            archive_ = o_.archive;
            fail(kCreateError, "Cannot create " + dest_, dest_, "the destination directory cannot be created");
            return code_;
        }
        // Every archive is tried even after one fails; the value returned is still the code of the
        // first failure.
        for (auto& a : archives) extract_archive(a);
        return code_;
    }

private:
    void say(const std::string& s) {
        if (!o_.quiet) out_.line(s);
    }
    // `why` is the line shown; `file` and `detail` go into the failure report.
    void fail(int c, const std::string& why, const std::string& file = "", const std::string& detail = "") {
        say(why);
        // code_ is set only once, so the run returns the first failure of any kind. failure_ takes
        // the first failure of code 2 or more, and only while the caller's record is still empty.
        // After a file left with code 1, a later damaged member is therefore recorded in failure_
        // while the run still returns 1.
        if (!code_) code_ = c;
        if (c >= kFatal && failure_ && failure_->code == 0) {
            failure_->code = c;
            failure_->archive = archive_;
            failure_->file = file;
            failure_->detail = detail.empty() ? why : detail;
        }
    }
    void fail_no_space(const std::string& target, std::uint64_t needed, std::uint64_t free) {
        std::string detail = std::to_string(needed) + " bytes needed, " + std::to_string(free) + " bytes free";
        // Taken before fail, which sets failure_->code, so the space figures go only into a record
        // that this very failure filled.
        bool first = failure_ && failure_->code == 0;
        fail(kWriteError, "Not enough disk space for " + target + ": " + detail, target, "not enough disk space: " + detail);
        if (first) {
            failure_->no_space = true;
            failure_->needed = needed;
            failure_->free = free;
        }
    }
    // False (and the failure) when `bytes` cannot fit the free space of the drive of `target`.
    bool fits(const std::string& target, std::uint64_t bytes) {
        if (bytes == 0) return true;
        // Zero bytes always fit, and an unknown free space does not stop the write. Only a known
        // free space smaller than `bytes` refuses the member.
        auto free = fs().free_space(target);
        if (!free || bytes <= *free) return true;
        fail_no_space(target, bytes, *free);
        return false;
    }

    bool matches(const std::string& rel, const std::string& name) const {
        if (o_.masks.empty()) return true;
        for (auto m : o_.masks) {
            for (auto& c : m)
                if (c == '/') c = '\\';
            if (m.find('\\') != std::string::npos ? wildcard_match(m, rel) : wildcard_match(m, name)) return true;
        }
        return false;
    }

    std::string target_of(const std::vector<std::string>& parts) const {
        // With e, every member lands directly in dest_ under its last name. Members of the same
        // name from different directories therefore share one target, and the overwrite rules
        // decide between them.
        return join_path(dest_, o_.with_paths ? join_parts(parts, parts.size()) : parts.back());
    }

    void extract_archive(const std::string& archive) {
        // The full path goes into the failure report; the reader and the messages use the name as
        // it was listed.
        archive_ = fs().full_path(archive);
        ArchiveReader r;
        if (!r.open(archive)) {
            fail(kOpenError, "Cannot open " + archive + ": " + r.error(), "", r.error());
            return;
        }
        say("Extracting from " + archive);
        int matched = 0;
        std::vector<std::pair<std::string, FileTime>> dir_times;
        ArchiveMember m;
        // End and Fatal stop this archive. Broken records code 2 and moves on to the next member,
        // so the rest of a damaged archive still extracts.
        for (bool more = true; more;) {
            switch (r.next(m)) {
                case ArchiveReader::Next::End: more = false; continue;
                case ArchiveReader::Next::Fatal:
                    fail(kFatal, archive + ": damaged archive: " + r.error(), "", "damaged archive: " + r.error());
                    more = false;
                    continue;
                case ArchiveReader::Next::Broken:
                    fail(kFatal, archive + ": damaged member: " + r.error(), "", "damaged member header: " + r.error());
                    continue;
                case ArchiveReader::Next::Member: break;
            }
            // Paths are checked before the masks, so every unsafe member fails the run even when
            // no mask would have selected it.
            auto parts = safe_member_parts(m.path);
            if (!parts) {
                fail(kFatal, "Refused (path outside the destination or beyond DOS limits): " + m.path, m.path,
                     "member path refused (outside the destination, a device name or beyond DOS limits)");
                continue;
            }
            std::string rel = join_parts(*parts, parts->size());
            if (!matches(rel, parts->back())) continue;
            // A member counts as matched before the protection and kind checks, so a refused match
            // still prevents the "No files" failure.
            ++matched;
            if (confinement_ && confinement_->in_protected(target_of(*parts))) {
                fail(kFatal, "Refused (protected): " + target_of(*parts), m.path, "member path refused (a protected directory)");
                continue;
            }
            switch (m.kind) {
                // With x, a directory member is created along with its parents, and its time is
                // kept for the end. With e, directory members are skipped, since files go straight
                // into dest_.
                case ArchiveMember::Kind::Directory:
                    if (o_.with_paths) {
                        std::string dir = join_path(dest_, rel);
                        if (!make_dirs(dir))
                            fail(kCreateError, "Cannot create " + dir, dir, "the directory cannot be created");
                        else if (m.mtime)
                            dir_times.emplace_back(dir, local_file_time(*m.mtime));
                    }
                    break;
                case ArchiveMember::Kind::File:
                case ArchiveMember::Kind::HardLink: extract_file(r, m, *parts); break;
                case ArchiveMember::Kind::Other:
                    fail(kFatal, "Unsupported member kind (link or device): " + rel, rel, "link or device member refused");
                    break;
            }
        }
        // code_ is shared across all archives of the run. An archive with no match therefore
        // reports kNoFiles only when nothing at all has failed so far.
        if (matched == 0 && code_ == kOk) fail(kNoFiles, "No files to extract in " + archive);
        // Directory dates last: writing the files into them changed those dates.
        for (auto it = dir_times.rbegin(); it != dir_times.rend(); ++it) fs().set_file_time(it->first, it->second);
    }

    void extract_file(ArchiveReader& r, const ArchiveMember& m, const std::vector<std::string>& parts) {
        std::string target = target_of(parts);
        // Encrypted members are refused with code 3 before anything is created.
        if (m.encrypted) {
            fail(kDataError, "Encrypted member, no password: " + target, target, "encrypted member, no password");
            return;
        }
        // Only the parent directories are made here: for A, B, C.TXT that is dest\A\B.
        if (o_.with_paths && parts.size() > 1 && !make_dirs(join_path(dest_, join_parts(parts, parts.size() - 1)))) {
            fail(kCreateError, "Cannot create the directory of " + target, target, "its directory cannot be created");
            return;
        }
        // An existing target is decided in this order. A directory is never replaced (code 9).
        // With -o- the file is skipped without a failure. The default Ask leaves it and raises
        // code 1. With -y or -o+, a read-only file is still refused (code 9).
        auto existing = fs().stat(target);
        if (existing) {
            if (existing->attributes & attr::kDirectory) {
                fail(kCreateError, "A directory is in the way: " + target, target, "a directory of that name is in the way");
                return;
            }
            if (o_.overwrite == Overwrite::Never) {
                say("Skipped (exists)  " + target);
                return;
            }
            if (o_.overwrite == Overwrite::Ask) {
                fail(kNotOverwritten, "Not overwritten (no -o+ or -y): " + target);
                return;
            }
            if (existing->attributes & attr::kReadOnly) {
                fail(kCreateError, "Read-only file not overwritten: " + target, target, "a read-only file is in the way");
                return;
            }
        }
        // existing.has_value() tells write_data whether an old file is being replaced, which
        // chooses between a durable replace and a plain rename.
        bool written = m.kind == ArchiveMember::Kind::HardLink ? copy_link(m, target) : write_data(r, m, target, existing.has_value());
        if (!written) return;
        // Attributes are set once the data is in place, so a read-only member is written before it
        // becomes read-only. The result is the archive bit, plus read-only when the member has it.
        fs().set_attributes(target, attr::kArchive | (m.read_only ? attr::kReadOnly : 0u));
        say("Extracting  " + target + "  OK");
    }

    // A hard-link member repeats a member extracted before; its copy is taken from there.
    bool copy_link(const ArchiveMember& m, const std::string& target) {
        // The link target is checked like any member path and resolved through target_of, so with
        // e it names dest_ plus the target's last name only.
        auto parts = safe_member_parts(m.link_target);
        if (!parts) {
            fail(kFatal, "Refused (link outside the destination): " + m.link_target, m.link_target,
                 "link member refused (outside the destination)");
            return false;
        }
        std::string source = target_of(*parts);
        auto st = fs().stat(source);
        // The source must already exist as a file: a member extracted earlier in this run, or a
        // file that was there before.
        if (!st || (st->attributes & attr::kDirectory)) {
            fail(kCreateError, "Cannot create " + target + " from " + source, target, "the linked member is missing");
            return false;
        }
        // The free-space check uses the source's length, since the copy has the same length.
        if (!fits(target, st->size)) return false;
        if (!fs().copy_file(source, target, true)) {
            // A full disk gives code 5, as a failed write does; any other copy failure gives code
            // 9.
            int e = fs().last_error();
            fail(e == doserr::kDiskFull ? kWriteError : kCreateError, "Cannot create " + target + " from " + source, target,
                 dos_error_text(e));
            return false;
        }
        return true;
    }

    // Writes the member into a temporary file beside the target and renames it over the
    // target, so that a damaged member never leaves a half-written file behind.
    bool write_data(ArchiveReader& r, const ArchiveMember& m, const std::string& target, bool replacing) {
        // The whole member is written before the old file goes, so it must fit beside it.
        if (m.size && !fits(target, *m.size)) return false;
        // The temporary file sits beside the target, so the final rename or replace stays within
        // one directory and one drive.
        std::string tmp = fs().temp_name_beside(target);
        auto f = fs().create(tmp);
        if (!f) {
            int e = fs().last_error();
            fail(e == doserr::kDiskFull ? kWriteError : kCreateError, "Cannot create " + target, target, dos_error_text(e));
            return false;
        }
        // One 64 KiB buffer is reused for every chunk read.
        std::string buf(1 << 16, '\0');
        int error = kOk;
        std::string why, detail;
        std::uint64_t written = 0;
        // Records a write failure. An error number of 0 is reported as a write fault, so detail is
        // never empty.
        auto write_error = [&](int doserr) {
            error = kWriteError;
            detail = dos_error_text(doserr ? doserr : doserr::kWriteFault);
            why = "Write error: " + target + ": " + detail;
        };
        for (;;) {
            auto n = r.read(buf.data(), buf.size());
            // A negative count from the reader means damaged or undecodable data, which gives code
            // 3.
            if (n < 0) {
                error = kDataError;
                detail = "damaged data: " + r.error();
                why = "Damaged data (" + r.error() + "): " + target;
                break;
            }
            if (n == 0) break;
            // written counts every byte read before it is written. With a declared size of 1000
            // and chunks of 600, the second chunk brings the total to 1200 and is refused without
            // being written.
            written += static_cast<std::uint64_t>(n);
            // More data than the header declared: a damaged or hostile member, stopped here
            // rather than at the end of the disk.
            if (m.size && written > *m.size) {
                error = kDataError;
                detail = "more data than the member's header declares";
                why = "Damaged data (" + detail + "): " + target;
                break;
            }
            if (f->write(buf.data(), static_cast<std::size_t>(n)) != n) {
                write_error(f->last_error());
                break;
            }
        }
        // An old file is replaced only by a new one that is on the disk in full.
        if (!error && replacing && !f->flush()) write_error(f->last_error());
        // close is attempted whatever happened before. Its error counts only when nothing failed
        // earlier, and a last_error of 0 becomes a write fault.
        int close_error = 0;
        if (!f->close()) close_error = f->last_error() ? f->last_error() : doserr::kWriteFault;
        if (!error && close_error) write_error(close_error);
        // The modification time is set on the temporary file before the rename, so it goes into
        // place with the file.
        if (!error && m.mtime) fs().set_file_time(tmp, local_file_time(*m.mtime));
        // A new file is simply renamed into place; an old one is replaced durably.
        if (!error && !(replacing ? fs().replace(tmp, target) : fs().rename(tmp, target))) {
            error = kCreateError;
            detail = dos_error_text(fs().last_error());
            why = "Cannot create " + target + ": " + detail;
        }
        if (error) {
            // On any failure the temporary file is removed. An old target stays untouched, because
            // the replace is the last step.
            fs().remove_file(tmp);
            fail(error, why, target, detail);
            return false;
        }
        return true;
    }

    // References to run_unpacker's locals, so an Extraction must not outlive that call.
    const Options& o_;
    ShellOutput& out_;
    UnpackerFailure* failure_;
    const Confinement* confinement_;
    std::string dest_;
    std::string archive_;   // the archive being extracted
    // The first exit code raised in this run; kOk until one is raised.
    int code_ = kOk;
};

// Reads the command line into `o`; false with the line to show when it is wrong.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error) {
    // With no arguments at all, the error is the usage line.
    if (args.empty()) {
        error = "Usage: winrar x|e [-y] [-o+|-o-] [-ibck] [-inul] ARCHIVE [MASK...] [DESTDIR\\]";
        return false;
    }
    std::string command = lower(args[0]);
    if (command != "x" && command != "e") {
        error = "Unknown command: " + args[0];
        return false;
    }
    // The command word is case-insensitive. Only x keeps member paths.
    o.with_paths = command == "x";
    bool switches = true;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.empty()) continue;
        // After "--" nothing is read as a switch, so a name starting with '-' can follow. A lone
        // "-" is never a switch.
        if (switches && a == "--") {
            switches = false;
            continue;
        }
        if (switches && a.size() > 1 && a[0] == '-') {
            std::string s = lower(a.substr(1));
            // Switches are case-insensitive, and later ones override earlier ones: "-o- -y" ends
            // as Always.
            if (s == "y" || s == "o+") {
                o.overwrite = Overwrite::Always;
            } else if (s == "o-") {
                o.overwrite = Overwrite::Never;
            } else if (s == "inul" || s == "ibck" || s.rfind("id", 0) == 0) {
                o.quiet = o.quiet || s == "inul";
            } else if (s == "c-" || s == "r" || s == "r-") {
                // no comments are shown and archives are read whole anyway
            } else {
                error = "Unknown switch: " + a;
                return false;
            }
            continue;
        }
        if (o.archive.empty())
            o.archive = a;
        else if (is_dest_argument(a))
            o.dest = a;
        else
            o.masks.push_back(a);
    }
    if (o.archive.empty()) {
        error = "No archive named";
        return false;
    }
    return true;
}

}  // namespace

// A bad command line is code 7. Its line is always written to out, since quiet applies only inside
// Extraction. It also goes into failure when that is still empty; archive then holds whatever was
// parsed before the error, possibly nothing.
int run_unpacker(const std::vector<std::string>& args, ShellOutput& out, UnpackerFailure* failure,
                 const Confinement* confinement) {
    Options o;
    std::string error;
    if (!parse_options(args, o, error)) {
        out.line(error);
        if (failure && failure->code == 0) {
            failure->code = kUserError;
            failure->archive = o.archive;
            failure->detail = error;
        }
        return kUserError;
    }
    return Extraction(o, out, failure, confinement).run();
}

// Parses exactly as run_unpacker does but touches no file. The archive and destination come back
// as typed, not as full paths, with "." when no destination is given.
std::vector<std::string> unpacker_paths(const std::vector<std::string>& args) {
    Options o;
    std::string error;
    if (!parse_options(args, o, error)) return {};
    return {o.archive, o.dest.empty() ? std::string(".") : o.dest};
}

}  // namespace qaro::shell
