#pragma once
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <cstring>

#include "platform/qt/single_instance.hpp"

namespace kit::test {

// A running window, as a second start sees it, that goes away in the middle of a hand-off:
// it listens on the instance socket, acknowledges some messages and then is gone as a
// killed process is, its connection and listener closed and the socket file left behind.
class DyingPeer {
 public:
  explicit DyingPeer(const QString& socket_path) {
    // Close-on-exec: programs the test starts must not keep this end open after it is gone.
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(socket_path).constData(), sizeof address.sun_path - 1);
    listening_ =
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0;
  }
  ~DyingPeer() { Die(); }
  DyingPeer(const DyingPeer&) = delete;
  DyingPeer& operator=(const DyingPeer&) = delete;

  bool listening() const { return listening_; }

  // Takes one sender, acknowledges its first `acknowledged` messages and reads one more,
  // which it leaves unanswered. Returns each message read as "number:text"; fewer when
  // the sender did not come or send within `timeout_ms` each.
  QStringList Acknowledge(int acknowledged, int timeout_ms = 20000) {
    QStringList seen;
    if (!Wait(listener_, timeout_ms)) return seen;
    connection_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    QByteArray received;
    while (seen.size() <= acknowledged) {
      HandOffMessage message;
      const HandOffRead read = TakeHandOffMessage(received, message);
      if (read == HandOffRead::kMalformed) break;
      if (read == HandOffRead::kNeedMore) {
        char chunk[4096];
        const ssize_t got = Wait(connection_, timeout_ms) ? ::read(connection_, chunk, sizeof chunk) : -1;
        if (got <= 0) break;
        received.append(chunk, got);
        continue;
      }
      seen << QString::number(message.number) + ':' + QString::fromUtf8(message.text);
      if (seen.size() <= acknowledged && ::write(connection_, "\1", 1) != 1) break;
    }
    return seen;
  }

  void Die() {
    for (int* fd : {&connection_, &listener_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

 private:
  static bool Wait(int fd, int timeout_ms) {
    pollfd ready{fd, POLLIN, 0};
    return ::poll(&ready, 1, timeout_ms) == 1;
  }

  int listener_ = -1;
  int connection_ = -1;
  bool listening_ = false;
};

}  // namespace kit::test
