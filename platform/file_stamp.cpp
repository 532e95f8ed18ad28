/*
 * Fills a FileStamp from fstat or stat through StampFromStat. A failed call gives no stamp, and
 * stat follows symbolic links to the file they name.
 */
#include "platform/file_stamp.hpp"

#include <sys/stat.h>

#include "platform/verified_folder.hpp"

namespace kit {

std::optional<FileStamp> StampOfOpenFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return StampFromStat(st);
}

std::optional<FileStamp> StampOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampFromStat(st);
}

}  // namespace kit
