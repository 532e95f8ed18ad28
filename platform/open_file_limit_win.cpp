#include "platform/open_file_limit.hpp"

namespace kit {

// Windows sets no per-process limit of open handles worth raising.
void RaiseOpenFileLimit() {}

}  // namespace kit
