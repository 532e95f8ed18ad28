#include <chrono>

#include "dupfinder/content/content_stamp.hpp"

namespace kit::dup {

// Without a change time no one can set back, nothing is sure: every look reads again.
uint64_t ContentStamp(const std::string&) { return 0; }

int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool UnchangedSince(const std::string&, int64_t) { return false; }

}  // namespace kit::dup
