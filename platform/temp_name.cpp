/*
 * Finds the folder of a path and forms fresh temporary names there from random 32-bit numbers.
 */
#include "platform/temp_name.hpp"

#include <cstdio>

#include "platform/path_parts.hpp"

namespace kit {

std::string FolderOf(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  // A bare name has an empty directory part, so JoinPath gets ".".
  return folder.empty() ? "." : folder;
}

std::string TempNames::Next() {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random_()));
  return JoinPath(folder_, prefix_ + digits + suffix_);
}

}  // namespace kit
