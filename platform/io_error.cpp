/*
 * Builds IoError exceptions. The two-argument constructor takes its text from IoErrorMessage.
 * IoErrorFromErrno maps known errno values to platform codes so that the same messages apply, and
 * keeps any other errno as the code with a generic text.
 */
#include "platform/io_error.hpp"

#include <cerrno>

namespace kit {

// Delegates so that both constructors set code and errno the same way; what() returns the message
// fixed here.
IoError::IoError(int code, int sys_errno) : IoError(code, sys_errno, IoErrorMessage(code)) {}

IoError::IoError(int code, int sys_errno, const std::string& message)
    : std::runtime_error(message), code_(code), sys_errno_(sys_errno) {}

std::string IoErrorMessage(int code) {
  switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    case 223: return "Файл превысил допустимый размер";
    default: return "I/O error " + std::to_string(code);
  }
}

IoError IoErrorFromErrno(int sys_errno) {
  switch (sys_errno) {
    case ENOENT: return IoError(2, sys_errno);
    case ENAMETOOLONG: return IoError(3, sys_errno);
    case EMFILE: return IoError(4, sys_errno);
    case EACCES:
    case EPERM: return IoError(5, sys_errno);
    case ENOSPC: return IoError(101, sys_errno);
    case EFBIG: return IoError(223, sys_errno);
    // The generic text is spelled out rather than taken from IoErrorMessage, because that function
    // would read the errno as a platform code.
    default: return IoError(sys_errno, sys_errno, "I/O error " + std::to_string(sys_errno));
  }
}

}  // namespace kit
