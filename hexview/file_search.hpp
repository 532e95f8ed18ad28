#pragma once
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "hexview/byte_matcher.hpp"
#include "platform/job_progress.hpp"

namespace kit::hexview {

// Where the bytes of a search come from: reads, and the holes of a sparse file.
class SearchSource {
 public:
  struct Extent {
    bool hole;     // the bytes up to `end` are a hole: all zero, nothing to read
    uint64_t end;  // where this extent ends (no further than asked)
  };
  virtual ~SearchSource() = default;
  // Bytes read at `offset`, 0 at the end of the file, -1 with errno on a failure.
  virtual ssize_t ReadAt(uint64_t offset, std::span<unsigned char> buffer) = 0;
  // What lies at `offset` (below `end`), up to where that changes.
  virtual Extent ExtentAt(uint64_t offset, uint64_t end) = 0;
  // The file's size now, to tell a file that shrank from a failed read.
  virtual uint64_t CurrentSize() = 0;
};

struct SearchOutcome {
  enum Kind {
    kFound,
    kNotFound,
    kCancelled,
    kReadError,
    kShrunk,          // the file is shorter now than at its open
    kEndsBeforeSize,  // the reads end before the size the file still gives (files of /sys)
    kOutOfMemory,
  };
  Kind kind = kNotFound;
  uint64_t offset = 0;  // the match; the failed read; where the file's data ended
  int error = 0;        // errno of a failed read
  size_t length = 0;    // of the match
};

// Finds the first match that starts in [first, last) and ends by `file_end`, reading
// blocks of `block_size` bytes and skipping holes (a pattern of zero bytes is found in
// them without reading).
SearchOutcome SearchFile(SearchSource& source, uint64_t file_end, const ByteMatcher& matcher, uint64_t first,
                         uint64_t last, JobProgress& progress, size_t block_size = size_t{4} << 20);

}  // namespace kit::hexview
