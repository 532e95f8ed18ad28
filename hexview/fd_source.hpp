#pragma once
#include <sys/types.h>

#include <cstdint>
#include <span>

#include "hexview/file_search.hpp"

namespace kit::hexview {

// An open file descriptor; holes from SEEK_DATA and SEEK_HOLE where the file system
// has them (on Windows none are told). The descriptor stays the caller's.
class FdSource : public SearchSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ssize_t ReadAt(uint64_t offset, std::span<unsigned char> buffer) override;
  Extent ExtentAt(uint64_t offset, uint64_t end) override;
  uint64_t CurrentSize() override;

 private:
  int fd_;
  bool no_holes_ = false;  // the file system cannot tell holes
};

}  // namespace kit::hexview
