// Win32 error codes as DOS error numbers.
#pragma once

namespace qaro {

// ERROR_FILE_NOT_FOUND -> doserr::kFileNotFound, ERROR_DISK_FULL -> kDiskFull...; a code with no
// DOS counterpart is kAccessDenied.
int dos_error_from_win32(unsigned long e);

}  // namespace qaro
