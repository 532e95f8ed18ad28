#include "platform/file_stamp.hpp"

#include <sys/stat.h>

namespace kit {
namespace {

int64_t Nanoseconds(const struct timespec& time) { return int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec; }

FileStamp StampOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
          Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

}  // namespace

std::optional<FileStamp> StampOfOpenFile(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return StampOf(st);
}

std::optional<FileStamp> StampOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return StampOf(st);
}

}  // namespace kit
