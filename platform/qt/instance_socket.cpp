/*
 * Holds the POSIX parts of the single-instance socket. A flock file makes starting copies decide
 * one at a time. The socket path sits in a per-user runtime folder. Kernel peer credentials must
 * match this user.
 */
#include "platform/qt/instance_socket.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>

#include "platform/qt/runtime_folder.hpp"
#include "platform/qt/single_instance.hpp"

namespace kit {

// An exclusive flock on a file of that name.
InstanceNameLock::InstanceNameLock(const QString& path) {
  handle_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (handle_ >= 0) {
    // flock is retried after a signal interrupts it; any other failure leaves the file open but
    // unlocked.
    while (::flock(static_cast<int>(handle_), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

InstanceNameLock::~InstanceNameLock() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

QString InstanceSocketPath(const QString& window_class, const QString& caption) {
  // Without a runtime folder the socket goes to the same private folder, not
  // through Qt's fallback, which would warn.
  QString folder = qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")
                       ? PrivateRuntimeFolder()
                       : QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  // Percent-encoding keeps reserved characters out of the file name, so "a/b" becomes "a%2Fb".
  const QString name = QString::fromLatin1(QUrl::toPercentEncoding(window_class + QLatin1Char('-') + caption));
  return folder + QStringLiteral("/kit-") + name;
}

bool PeerIsSameUser(qintptr socket_descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  // A failed credentials query counts as another user.
  if (::getsockopt(static_cast<int>(socket_descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
    return false;
  }
  return credentials.uid == ::getuid();
}

}  // namespace kit
