/*
 * The current path is read and written under the mutex; Reset clears each atomic separately, so a
 * reader during it may see a mix.
 */
#include "dupfinder/progress.hpp"

namespace kit::dup {

void Progress::SetCurrent(std::string_view path) {
  std::lock_guard lock(mutex_);
  current_.assign(path);
}

std::string Progress::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void Progress::Reset() {
  folders = 0;
  files = 0;
  bytes_done = 0;
  bytes_total = 0;
  cancelled_ = false;
  SetCurrent({});
}

}  // namespace kit::dup
