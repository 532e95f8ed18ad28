#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/unique_fd.hpp"

namespace kit::hexview {

// The viewed file: opened read-only, never written, its size taken at the open and
// lowered where its data turn out to end sooner.
class ViewFile {
 public:
  // Opens a regular file or a block device; anything else (a folder, a pipe, a missing
  // path) fails with errno set. Closes the file open before, whatever the outcome.
  bool Open(const std::string& path);
  void Close();

  bool is_open() const { return static_cast<bool>(fd_); }
  uint64_t size() const { return size_; }
  // The size the file gives now; size() where it cannot be asked.
  uint64_t CurrentSize() const;
  // The view's size, once the data were found to end at `size`.
  void Shorten(uint64_t size) { size_ = size; }

  // A new descriptor for the same open file (close-on-exec); -1 when none is open.
  int Duplicate() const;

  struct Read {
    size_t bytes = 0;     // read into the buffer's start
    bool at_end = false;  // the file ended before the buffer was full (not a failed read)
  };
  // Reads at `offset` until the buffer is full, the file ends or a read fails.
  Read ReadAt(uint64_t offset, std::span<unsigned char> buffer) const;

 private:
  UniqueFd fd_;  // on Windows a C runtime descriptor over the file's handle
  uint64_t size_ = 0;
};

}  // namespace kit::hexview
