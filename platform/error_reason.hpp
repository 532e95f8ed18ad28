#pragma once
#include <string>

#include "platform/io_error.hpp"

namespace kit {

// Why a file could not be read or written, in a few Russian words for a message that
// names the file ("нет прав", "диск заполнен", ...): the reason for an errno value.
std::string ErrnoReason(int sys_errno);

// The same for an IoError: by what the kernel said where it did, else by the platform
// code; a message of its own (not one of IoErrorMessage's) is already the reason.
std::string IoErrorReason(const IoError& error);

}  // namespace kit
