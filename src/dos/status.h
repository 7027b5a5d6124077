// The outcome of a fallible call below the suite's named entry points (the file layer, the table
// engine, the work areas, the migration's table changes): what kind of failure it was, the DOS
// error number behind it, the file at fault and a technical detail.
//
// Callers decide by the kind, never by the text. The text shown to the user for a kind is made
// here and nowhere else (status_reason); text() is the English line for the log, standard error
// and support tools.
#pragma once

#include <string>
#include <string_view>

namespace qaro {

enum class StatusKind {
    Ok,
    NotFound,       // the file or its directory does not exist
    InUse,          // another program holds it (a lock, a sharing violation)
    AccessDenied,   // read-only, or the host refuses access
    Damaged,        // it exists but its content is not what it must be (not a table, torn header)
    NoSpace,        // the disk is full
    IoError,        // the host failed to read or write it
    Refused,        // the request itself cannot be carried out (a bad name, a target that exists)
};

struct Status {
    StatusKind kind = StatusKind::Ok;
    int dos = 0;          // the DOS error number behind it; 0 when there is none
    std::string file;     // the file at fault (a table's memo file when that is the one at fault)
    std::string detail;   // what went wrong with it, English ("the table is in use by another program")

    bool ok() const { return kind == StatusKind::Ok; }
    // "FILE: detail" (the detail alone when no file is named); "" for success.
    std::string text() const;

    static Status success() { return {}; }
    static Status failure(StatusKind kind, std::string file, std::string detail, int dos = 0);
    // The kind a DOS error number stands for, with its host reason as the detail unless one is
    // given. A number 0 still gives a failure (an I/O error): the caller knows the call failed.
    static Status from_dos(int dos, std::string file, std::string detail = {});
};

// The outcome of the run's file system's last call (fs().last_error()) as a status of `file`: the
// detail is `what` (the operation, "cannot be replaced") followed by the host's reason.
Status fs_status(std::string_view file, std::string_view what = {});

// The kind of failure a DOS error number means (StatusKind::Ok for 0).
StatusKind kind_of_dos_error(int dos);

// The user's reason for a failure on a table (digraph text, one line): "Baza jest ux`ywana przez
// inny program." The one place where a kind becomes words.
std::string status_reason(const Status& s);

// Short English name of a kind ("in use", "no space"), for logs and tests.
std::string_view kind_name(StatusKind kind);

}  // namespace qaro
