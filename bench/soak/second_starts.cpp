/*
 * Plays second starts of the program against the running window's local socket, each on its own
 * thread. A session either ends whole, vanishes early, or is cut mid-message. Launch builds the
 * begin, scan-path and finish messages, counts the session as running and starts a thread that
 * runs Send. Send connects, sends according to the chosen end and counts failures.
 */
#include "bench/soak/second_starts.hpp"

#include <QLocalSocket>

namespace kit::soak {

const char* SessionEndName(SessionEnd end) {
  static const char* const names[kSessionEnds] = {"whole", "gone before its finish", "cut mid-message"};
  // Indexes by the enum's value, so the names must stay in SessionEnd's order and kSessionEnds
  // must match their count.
  return names[static_cast<int>(end)];
}

void SecondStarts::Launch(const std::vector<std::string>& paths, SessionEnd end) {
  // The messages a second start builds from its command line.
  std::vector<HandOffMessage> messages{{kBeginBatchMessage, {}}};
  for (const std::string& path : paths) messages.push_back({kScanPathMessage, QByteArray::fromStdString(path)});
  messages.push_back({kFinishBatchMessage, {}});
  // Counted before the thread exists, so AllDone cannot report done between Launch and the
  // thread's start.
  ++running_;
  std::lock_guard lock(threads_mutex_);
  // The lambda is mutable so Send can take the moved-in messages by move.
  threads_.emplace_back([this, messages = std::move(messages), end]() mutable {
    Send(std::move(messages), end);
    --running_;
  });
}

void SecondStarts::Send(std::vector<HandOffMessage> messages, SessionEnd end) {
  QLocalSocket socket;
  socket.connectToServer(socket_path_);
  // A connect that does not succeed within 30 s counts as a failure and sends nothing.
  if (!socket.waitForConnected(30000)) {
    ++failures_;
    return;
  }
  HandOffSent sent = HandOffSent::kTaken;
  switch (end) {
    case SessionEnd::kWhole:
      sent = SendHandOffMessages(socket, messages);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(30000);
      break;
    case SessionEnd::kVanished:
      // With no paths, messages[1] is the finish message.
      sent = SendHandOffMessages(socket, {messages[0], messages[1]});
      socket.abort();
      break;
    case SessionEnd::kCut: {
      sent = SendHandOffMessages(socket, {messages[0]});
      const QByteArray bytes = EncodeHandOffMessage(messages[1]);
      // Half the encoded bytes, rounded down, are written before the abort, so the server sees a
      // message cut off in its middle.
      socket.write(bytes.left(bytes.size() / 2));
      socket.waitForBytesWritten(30000);
      socket.abort();
      break;
    }
  }
  if (sent != HandOffSent::kTaken) ++failures_;
}

void SecondStarts::Join() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(threads_mutex_);
    // The list is swapped out under the lock and joined after it, so the lock stays free while
    // threads finish and Launch may add new ones.
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace kit::soak
