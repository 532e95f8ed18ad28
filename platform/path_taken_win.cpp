/*
 * Asks Windows for the path's attributes; any result but INVALID_FILE_ATTRIBUTES means something
 * is there.
 */
#include <windows.h>

#include "platform/path_taken.hpp"
#include "platform/win/wide_text.hpp"

namespace kit {

bool PathTaken(const std::string& path) {
  return GetFileAttributesW(WideText(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace kit
