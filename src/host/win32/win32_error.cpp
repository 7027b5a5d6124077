/*
 * Translates a Win32 error code into the DOS error number the file layer reports, folding several
 * Win32 codes into one DOS code where a DOS program would see no difference. Any code not listed
 * falls through to kAccessDenied, so callers never get a raw Win32 number back.
 */
#include "host/win32/win32_error.h"

#include <windows.h>

#include "dos/file_system.h"

namespace qaro {

int dos_error_from_win32(unsigned long e) {
    switch (e) {
        case ERROR_SUCCESS: return doserr::kNone;
        case ERROR_FILE_NOT_FOUND: return doserr::kFileNotFound;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_BAD_PATHNAME:
        // A malformed path or an invalid directory name both read as a missing path.
        case ERROR_DIRECTORY: return doserr::kPathNotFound;
        case ERROR_TOO_MANY_OPEN_FILES: return doserr::kTooManyOpen;
        case ERROR_INVALID_DRIVE:
        // A drive with no medium in it is reported like a letter with no drive at all.
        case ERROR_NOT_READY: return doserr::kInvalidDrive;
        case ERROR_NOT_SAME_DEVICE: return doserr::kNotSameDevice;
        case ERROR_WRITE_FAULT: return doserr::kWriteFault;
        case ERROR_READ_FAULT: return doserr::kReadFault;
        case ERROR_SHARING_VIOLATION: return doserr::kSharingViolation;
        case ERROR_LOCK_VIOLATION: return doserr::kLockViolation;
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL: return doserr::kDiskFull;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return doserr::kFileExists;
        case ERROR_CANNOT_MAKE: return doserr::kCannotMake;
        case ERROR_INVALID_NAME: return doserr::kInvalidName;
        case ERROR_DIR_NOT_EMPTY: return doserr::kDirNotEmpty;
        case ERROR_FILENAME_EXCED_RANGE: return doserr::kFilenameTooLong;
        default: return doserr::kAccessDenied;
    }
}

}  // namespace qaro
