#pragma once
#include <stdexcept>
#include <string>

namespace kit {

// A file that cannot be opened or read, or a folder that cannot be entered.
// `code` is the platform error code the messages are keyed by; `sys_errno` is what
// the kernel said (0 when the error did not come from the kernel).
class IoError : public std::runtime_error {
 public:
  // An error with the message of `code` (see IoErrorMessage).
  explicit IoError(int code, int sys_errno = 0);
  IoError(int code, int sys_errno, const std::string& message);
  int code() const { return code_; }
  int sys_errno() const { return sys_errno_; }

 private:
  int code_;
  int sys_errno_;
};

// The message for a platform error code: 2 "File not found", 3 "Invalid filename",
// 4 "Too many open files", 5 "File access denied", 100 "Read beyond end of file",
// 101 "Disk full", 106 "Invalid numeric input", 223 (the system's code for a file grown
// past the size it may have) "Файл превысил допустимый размер", any other "I/O error N".
std::string IoErrorMessage(int code);

// The error for an errno: ENOENT, ENAMETOOLONG, EMFILE, EACCES/EPERM, ENOSPC and EFBIG
// take the codes 2, 3, 4, 5, 101 and 223 and their messages; any other errno gives
// "I/O error N" with the errno value (EIO is "I/O error 5", not "File access denied").
IoError IoErrorFromErrno(int sys_errno);

}  // namespace kit
