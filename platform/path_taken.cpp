/*
 * Checks the path with lstat, which does not follow a final link, so dangling links count.
 */
#include "platform/path_taken.hpp"

#include <sys/stat.h>

namespace kit {

bool PathTaken(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kit
