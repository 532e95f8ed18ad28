#pragma once
#include "platform/io_error.hpp"

namespace kit {

// The error for a Windows error code (GetLastError): the code is the platform code the
// messages are keyed by ("File not found" for 2, ..., a file past its allowed size 223);
// a full disk (39, 112) is 101.
IoError IoErrorFromWin32(unsigned long code);

// The same for the calling thread's last error.
IoError LastIoError();

}  // namespace kit
