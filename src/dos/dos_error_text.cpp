/*
 * Gives the short English text for a DOS error number, used in messages that name a failed file.
 * Each known number has a fixed text, and any other number still gets a readable text, so every
 * input yields something to show.
 */
#include "dos/dos_error_text.h"

#include "dos/file_system.h"

namespace qaro {

std::string dos_error_text(int e) {
    switch (e) {
        case doserr::kNone: return "no error";
        case doserr::kFileNotFound: return "file not found";
        case doserr::kPathNotFound: return "path not found";
        case doserr::kTooManyOpen: return "too many open files";
        case doserr::kAccessDenied: return "access denied";
        case doserr::kInvalidDrive: return "drive not available";
        case doserr::kNotSameDevice: return "not the same drive";
        // DosFile reports any failed host flush or close, and a write the host denied, under this
        // number, so those reach the user as an input/output error.
        case doserr::kWriteFault: return "input/output error";
        case doserr::kReadFault: return "read fault";
        case doserr::kSharingViolation: return "sharing violation";
        case doserr::kLockViolation: return "file locked by another program";
        case doserr::kDiskFull: return "no space left on device";
        case doserr::kFileExists: return "file exists";
        case doserr::kCannotMake: return "cannot make the file";
        case doserr::kDirNotEmpty: return "directory not empty";
        case doserr::kInvalidName: return "invalid file name";
        case doserr::kFilenameTooLong: return "file name too long";
        // Example: an unknown 99 gives "DOS error 99"; a negative number keeps its minus sign.
        default: return "DOS error " + std::to_string(e);
    }
}

}  // namespace qaro
