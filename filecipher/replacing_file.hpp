#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.hpp"

namespace kit::filecipher {

// A file written under a temporary name in the folder of `target` that takes the
// target's place in one step on Commit. Until then the target is untouched, and a
// ReplacingFile dropped without Commit removes what it wrote. A target that is not a
// plain file, or is read-only, is refused. Failures throw IoError.
class ReplacingFile {
 public:
  explicit ReplacingFile(const std::string& target);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(const uint8_t* data, size_t n);
  // Flushes the contents to the disk and renames the file over the target.
  void Commit();

 private:
  void Discard();

  std::string target_;
  std::string temp_;
  UniqueFd fd_;  // on Windows a C runtime descriptor over the file's handle
  uint64_t written_ = 0;
  uint64_t flushed_ = 0;  // known to be on the disk
};

}  // namespace kit::filecipher
