// The host's reason for a DOS error number, as a short English text for messages that name a
// failed file ("no space left on device").
#pragma once

#include <string>

namespace qaro {

std::string dos_error_text(int doserr);

}  // namespace qaro
