#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kit {

// What a running job has done so far and the user's Cancel: written by the work on its
// thread, read by the window's thread for the progress text and the dialog's bar, and
// cancelled from there (the dialog's "Отмена", closing the window). Every job of every
// program reports through one of these; it fills what its text shows.
class JobProgress {
 public:
  // How far the work got: `done` of `total` (bytes read, the offset a search reached,
  // items moved); a total of 0 is unknown (a busy bar), `done` may then count anything
  // the job's text shows.
  std::atomic<uint64_t> done{0};
  std::atomic<uint64_t> total{0};
  // Folders and files met so far, for work that walks folders.
  std::atomic<uint64_t> folders{0};
  std::atomic<uint64_t> files{0};

  void SetProgress(uint64_t done_now, uint64_t total_now = 0) {
    total.store(total_now, std::memory_order_relaxed);
    done.store(done_now, std::memory_order_relaxed);
  }

  // The path the work is at, for the progress text.
  void SetCurrent(std::string_view path);
  std::string Current() const;

  // The work checks this and returns early, keeping what it has done.
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

  // Counters, current path and cancel back to zero, for the next job.
  void Reset();

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::string current_;
};

}  // namespace kit
