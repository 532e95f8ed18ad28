#pragma once
#include <cstddef>

#include "platform/unique_fd.hpp"

namespace kit::dup {

// A file opened for its checksums: only a regular file on a disk is read, so a
// FIFO, device or folder that took a scanned file's place fails at once rather
// than hanging or reading forever. Errors are IoError with the platform's codes.
class ContentFile {
 public:
  // The file `name` relative to `dir_fd` (AT_FDCWD for a path), to be read in
  // blocks of `block` bytes.
  ContentFile(int dir_fd, const char* name, size_t block);
  // Up to `size` bytes into `buffer`; 0 at the end.
  size_t Read(unsigned char* buffer, size_t size);

 private:
  UniqueFd fd_;
};

}  // namespace kit::dup
