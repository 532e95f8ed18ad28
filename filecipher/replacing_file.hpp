#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

// A file written under a temporary name in the folder of `target` that takes the
// target's place in one step on Commit. Until then the target is untouched, and a
// ReplacingFile dropped without Commit removes what it wrote. Failures throw IoError.
class ReplacingFile {
 public:
  // `expected_size` reserves the room up front so a full disk shows before any work.
  ReplacingFile(const std::string& target, uint64_t expected_size);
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
  int fd_ = -1;
  uint64_t written_ = 0;
};

}  // namespace kit
