#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/unique_fd.hpp"

namespace kit::hexview {

// The viewed file: opened read-only, never written, its size taken once at the open.
class ViewFile {
 public:
  // Opens a regular file or a block device; anything else (a folder, a pipe, a missing
  // path) fails with errno set. Closes the file open before, whatever the outcome.
  bool Open(const std::string& path);
  void Close();

  bool is_open() const { return static_cast<bool>(fd_); }
  uint64_t size() const { return size_; }

  // A new descriptor for the same open file (close-on-exec); -1 when none is open.
  int Duplicate() const;

  // One read of up to buffer.size() bytes at `offset`; the bytes read, 0 on a failure.
  size_t ReadAt(uint64_t offset, std::span<unsigned char> buffer) const;

 private:
  UniqueFd fd_;  // on Windows a C runtime descriptor over the file's handle
  uint64_t size_ = 0;
};

}  // namespace kit::hexview
