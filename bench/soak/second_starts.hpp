#pragma once
#include <QString>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/qt/single_instance.hpp"

namespace kit::soak {

// How a second start's session ends.
enum class SessionEnd : int {
  kWhole,     // every message sent and acknowledged
  kVanished,  // gone after the batch's start and first path, without its finish
  kCut,       // gone in the middle of a message
};
inline constexpr int kSessionEnds = 3;
const char* SessionEndName(SessionEnd end);

// Second starts, each on a thread of its own, talking to the running window's socket
// exactly as a second copy of the program does.
class SecondStarts {
 public:
  explicit SecondStarts(QString socket_path) : socket_path_(std::move(socket_path)) {}
  ~SecondStarts() { Join(); }

  // Sends the messages of a start with `paths` on its command line.
  void Launch(const std::vector<std::string>& paths, SessionEnd end);
  bool AllDone() const { return running_ == 0; }
  void Join();
  // Sessions that could not connect or whose messages were not acknowledged.
  int Failures() const { return failures_; }

 private:
  void Send(std::vector<HandOffMessage> messages, SessionEnd end);

  QString socket_path_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  std::atomic<int> running_{0};
  std::atomic<int> failures_{0};
};

}  // namespace kit::soak
