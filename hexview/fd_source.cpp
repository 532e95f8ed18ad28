#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "file_search.hpp"

namespace kit::hexview {

ssize_t FdSource::ReadAt(uint64_t offset, std::span<unsigned char> buffer) {
  ssize_t got;
  do {
    got = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return got;
}

SearchSource::Extent FdSource::ExtentAt(uint64_t offset, uint64_t end) {
  if (no_holes_) return {false, end};
  const off_t data = ::lseek(fd_, static_cast<off_t>(offset), SEEK_DATA);
  if (data < 0) {
    // No data after `offset`: a hole to the end of the file as it is now. Where the file
    // now ends before `offset`, the read that follows tells the search it shrank.
    if (errno == ENXIO) {
      const uint64_t size = CurrentSize();
      return size > offset ? Extent{true, std::min(end, size)} : Extent{false, end};
    }
    no_holes_ = true;
    return {false, end};
  }
  if (static_cast<uint64_t>(data) > offset) return {true, std::min(end, static_cast<uint64_t>(data))};
  const off_t hole = ::lseek(fd_, static_cast<off_t>(offset), SEEK_HOLE);
  if (hole < 0 || static_cast<uint64_t>(hole) <= offset) return {false, end};
  return {false, std::min(end, static_cast<uint64_t>(hole))};
}

uint64_t FdSource::CurrentSize() {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return UINT64_MAX;
  if (S_ISBLK(st.st_mode)) {
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    return size < 0 ? UINT64_MAX : static_cast<uint64_t>(size);
  }
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace kit::hexview
