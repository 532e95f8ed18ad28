#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kit::dup {

// What a running batch has done so far, written by the workers and read by the
// window's progress display; also carries the user's Cancel.
class Progress {
 public:
  std::atomic<uint64_t> folders{0};
  std::atomic<uint64_t> files{0};
  std::atomic<uint64_t> bytes_done{0};
  std::atomic<uint64_t> bytes_total{0};

  void SetCurrent(std::string_view path);
  std::string Current() const;
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
  // Counters, current path and cancel back to zero.
  void Reset();

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  std::string current_;
};

}  // namespace kit::dup
