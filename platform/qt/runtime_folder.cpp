#include "platform/qt/runtime_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

namespace kit {

QString PrivateRuntimeFolder() {
  const QString folder = QDir::tempPath() + QStringLiteral("/kit-") + QString::number(::getuid());
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return {};
  const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat info {};
  const bool ours =
      ::fstat(fd, &info) == 0 && info.st_uid == ::getuid() && ((info.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return ours ? folder : QString();
}

void UsePrivateRuntimeFolderIfNone() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QString folder = PrivateRuntimeFolder();
  if (!folder.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

}  // namespace kit
