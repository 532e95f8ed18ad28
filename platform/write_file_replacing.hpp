#pragma once
#include <string>
#include <string_view>

namespace kit {

// Writes `bytes` to a file under a temporary name in the folder of `target`,
// flushes it to the disk and renames it over `target` in one step: the target is
// either as it was or complete, and a failure leaves no temporary file behind.
// Failures throw IoError.
void WriteFileReplacing(const std::string& target, std::string_view bytes);

}  // namespace kit
