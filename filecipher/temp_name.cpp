/*
 * Builds temporary names beside a target: its folder, or "." for a bare name, joined with
 * ".filecipher-" and a zero-padded random hexadecimal suffix.
 */
#include "filecipher/temp_name.hpp"

#include <cstdio>

#include "platform/path_parts.hpp"

namespace kit::filecipher {

std::string FolderOf(const std::string& path) {
  const std::string folder = DirectoryPart(path);
  return folder.empty() ? "." : folder;
}

std::string TempNames::Next() {
  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random_()));
  return JoinPath(folder_, std::string(".filecipher-") + suffix);
}

}  // namespace kit::filecipher
