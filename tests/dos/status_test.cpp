// The status of a fallible call: DOS error numbers to kinds, its text for logs, and the one place
// where a kind becomes the user's words.
#include <gtest/gtest.h>

#include "dos/file_system.h"
#include "dos/status.h"

namespace qaro::test {
namespace {

// The table pins how the DOS numbers group into kinds. The three not-found numbers share NotFound,
// and sharing and lock violations share InUse. An unknown number such as 9999 falls to IoError
// rather than Ok.
TEST(Status, DosErrorNumbersGiveTheirKinds) {
    const struct {
        int dos;
        StatusKind kind;
    } cases[] = {
        {doserr::kNone, StatusKind::Ok},
        {doserr::kFileNotFound, StatusKind::NotFound},
        {doserr::kPathNotFound, StatusKind::NotFound},
        {doserr::kInvalidDrive, StatusKind::NotFound},
        {doserr::kAccessDenied, StatusKind::AccessDenied},
        {doserr::kSharingViolation, StatusKind::InUse},
        {doserr::kLockViolation, StatusKind::InUse},
        {doserr::kDiskFull, StatusKind::NoSpace},
        {doserr::kWriteFault, StatusKind::IoError},
        {doserr::kReadFault, StatusKind::IoError},
        {doserr::kFileExists, StatusKind::Refused},
        {doserr::kInvalidName, StatusKind::Refused},
        {doserr::kFilenameTooLong, StatusKind::Refused},
        {9999, StatusKind::IoError},
    };
    // Streaming c.dos names the failing number in the assertion message.
    for (const auto& c : cases) EXPECT_EQ(kind_of_dos_error(c.dos), c.kind) << c.dos;
}

TEST(Status, FromDosNamesTheFileAndTheHostsReason) {
    // text() joins the file name and the host's reason for the number as "file: reason".
    const Status full = Status::from_dos(doserr::kDiskFull, "FIRMA.ARC\\ARCHIW.DBF");
    EXPECT_FALSE(full.ok());
    EXPECT_EQ(full.kind, StatusKind::NoSpace);
    EXPECT_EQ(full.dos, doserr::kDiskFull);
    EXPECT_EQ(full.text(), "FIRMA.ARC\\ARCHIW.DBF: no space left on device");
    // A failed call without an error number is still a failure.
    const Status unknown = Status::from_dos(doserr::kNone, "X.DBF", "cannot be written");
    EXPECT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.kind, StatusKind::IoError);
    EXPECT_EQ(unknown.text(), "X.DBF: cannot be written");
    EXPECT_TRUE(Status::success().ok());
    EXPECT_EQ(Status::success().text(), "");
    // A failure is never made a success by its kind.
    EXPECT_FALSE(Status::failure(StatusKind::Ok, "X", "y").ok());
}

// status_reason picks the user's sentence by kind alone, and the host reason "x" never appears in
// it. A memo file (.DBT, in any letter case, with or without a directory in front) gets the memo
// sentence for both Damaged and NotFound.
TEST(Status, EveryKindHasTheUsersReasonAndTheMemoFileIsNamedAsSuch) {
    const struct {
        StatusKind kind;
        const char* file;
        const char* reason;
    } cases[] = {
        {StatusKind::InUse, "A.DBF", "Baza jest ux`ywana przez inny program."},
        {StatusKind::AccessDenied, "A.DBF", "Brak doste`pu do pliku bazy."},
        {StatusKind::Damaged, "A.DBF", "Plik bazy jest uszkodzony lub nie jest baza` danych."},
        {StatusKind::Damaged, "kadry\\A.DBT", "Brak lub uszkodzenie pliku memo (.DBT) bazy."},
        {StatusKind::NotFound, "A.dbt", "Brak lub uszkodzenie pliku memo (.DBT) bazy."},
        {StatusKind::NotFound, "A.DBF", "Brak pliku bazy."},
        {StatusKind::NoSpace, "A.DBF", "Brak miejsca na dysku."},
        {StatusKind::IoError, "A.DBF", "Bl`a`d odczytu lub zapisu na dysku."},
        {StatusKind::Refused, "A.DBF", "System nie pozwala na te` operacje` na pliku bazy."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(status_reason(Status::failure(c.kind, c.file, "x")), c.reason) << kind_name(c.kind) << " " << c.file;
    }
    // A success has no reason to show, so it gives the empty string.
    EXPECT_EQ(status_reason(Status::success()), "");
}

}  // namespace
}  // namespace qaro::test
