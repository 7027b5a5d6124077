/*
 * Builds Status values from DOS error numbers and turns them into text. kind_of_dos_error maps a
 * number to a kind, from_dos and fs_status add an English detail, and status_reason gives the
 * single user-facing line for a kind. A failure built through failure or from_dos never has kind
 * Ok, even from error 0.
 */
#include "dos/status.h"

#include "dos/dos_error_text.h"
#include "dos/file_system.h"

namespace qaro {

std::string Status::text() const {
    if (ok()) return {};
    // File "A.DBF" with an empty detail gives "A.DBF"; an empty file with detail "x" gives "x";
    // both together give "A.DBF: x".
    if (file.empty()) return detail;
    if (detail.empty()) return file;
    return file + ": " + detail;
}

Status Status::failure(StatusKind kind, std::string file, std::string detail, int dos) {
    Status s;
    // A failure asked for with kind Ok becomes IoError, so ok() is false for every status this
    // makes.
    s.kind = kind == StatusKind::Ok ? StatusKind::IoError : kind;
    s.dos = dos;
    s.file = std::move(file);
    s.detail = std::move(detail);
    return s;
}

Status Status::from_dos(int dos, std::string file, std::string detail) {
    // Error 0 after a call known to have failed maps to IoError rather than Ok, with "input/output
    // error" as the detail.
    const StatusKind kind = dos == doserr::kNone ? StatusKind::IoError : kind_of_dos_error(dos);
    if (detail.empty()) detail = dos == doserr::kNone ? "input/output error" : dos_error_text(dos);
    return failure(kind, std::move(file), std::move(detail), dos);
}

Status fs_status(std::string_view file, std::string_view what) {
    const int e = fs().last_error();
    const std::string reason = e == doserr::kNone ? std::string("input/output error") : dos_error_text(e);
    // `what` and the reason are joined as "what: reason", e.g. "cannot be replaced: " followed by
    // the error's text; with no `what`, the reason stands alone.
    return Status::from_dos(e, std::string(file), what.empty() ? reason : std::string(what) + ": " + reason);
}

StatusKind kind_of_dos_error(int dos) {
    switch (dos) {
    case doserr::kNone: return StatusKind::Ok;
    case doserr::kFileNotFound:
    case doserr::kPathNotFound:
    case doserr::kInvalidDrive: return StatusKind::NotFound;
    case doserr::kAccessDenied: return StatusKind::AccessDenied;
    case doserr::kSharingViolation:
    case doserr::kLockViolation: return StatusKind::InUse;
    case doserr::kDiskFull: return StatusKind::NoSpace;
    case doserr::kNotSameDevice:
    case doserr::kFileExists:
    case doserr::kCannotMake:
    case doserr::kInvalidName:
    case doserr::kDirNotEmpty:
    // These errors mean the request itself is at fault (another device, a target that exists, a
    // bad or too long name, a directory that is not empty), not the disk.
    case doserr::kFilenameTooLong: return StatusKind::Refused;
    // Any number not listed, including unknown ones, counts as an I/O error.
    default: return StatusKind::IoError;
    }
}

namespace {

bool is_memo_file(const std::string& file) {
    // Compares the last four characters case-insensitively, so "memo.dbt" matches; a name shorter
    // than four characters is rejected before substr.
    return file.size() >= 4 && upper(file.substr(file.size() - 4)) == ".DBT";
}

}  // namespace

std::string status_reason(const Status& s) {
    switch (s.kind) {
    case StatusKind::Ok: return "";
    case StatusKind::InUse: return "Baza jest ux`ywana przez inny program.";
    case StatusKind::AccessDenied: return "Brak doste`pu do pliku bazy.";
    case StatusKind::NoSpace: return "Brak miejsca na dysku.";
    case StatusKind::IoError: return "Bl`a`d odczytu lub zapisu na dysku.";
    case StatusKind::Refused: return "System nie pozwala na te` operacje` na pliku bazy.";
    case StatusKind::NotFound:
    case StatusKind::Damaged:
        // NotFound and Damaged share the memo check, so a missing or damaged .DBT file gets the
        // memo line whichever of the two kinds it is.
        if (is_memo_file(s.file)) return "Brak lub uszkodzenie pliku memo (.DBT) bazy.";
        if (s.kind == StatusKind::NotFound) return "Brak pliku bazy.";
        return "Plik bazy jest uszkodzony lub nie jest baza` danych.";
    }
    // Reached only by a StatusKind value outside the listed enumerators.
    return "";
}

std::string_view kind_name(StatusKind kind) {
    switch (kind) {
    case StatusKind::Ok: return "ok";
    case StatusKind::NotFound: return "not found";
    case StatusKind::InUse: return "in use";
    case StatusKind::AccessDenied: return "access denied";
    case StatusKind::Damaged: return "damaged";
    case StatusKind::NoSpace: return "no space";
    case StatusKind::IoError: return "I/O error";
    case StatusKind::Refused: return "refused";
    }
    return "";
}

}  // namespace qaro
