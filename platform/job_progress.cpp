/*
 * Guards the current path with a mutex, since a string cannot be written on one thread and read on
 * another at once. Reset zeroes the atomic counters and the cancel flag, then clears the path.
 */
#include "platform/job_progress.hpp"

namespace kit {

void JobProgress::SetCurrent(std::string_view path) {
  std::lock_guard lock(mutex_);
  current_.assign(path);
}

std::string JobProgress::Current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

void JobProgress::Reset() {
  folders = 0;
  files = 0;
  done = 0;
  total = 0;
  cancelled_ = false;
  SetCurrent({});
}

}  // namespace kit
