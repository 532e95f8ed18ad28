#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "dupfinder/scan/finder_kind.hpp"

namespace kit::dup {

// Reads a file once and feeds every block to both the CRC-32 and XXH3-128.
// One reader per thread; it keeps its buffer between files.
class ContentReader {
 public:
  ContentReader();
  ~ContentReader();
  ContentReader(const ContentReader&) = delete;
  ContentReader& operator=(const ContentReader&) = delete;

  // The standard CRC-32 and XXH3-128 of the file `name` relative to `dir_fd`
  // (AT_FDCWD for a path). Throws IoError when it cannot be opened or read.
  RowChecksum Read(int dir_fd, const char* name, JobProgress* progress = nullptr);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kit::dup
