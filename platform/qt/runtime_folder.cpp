/*
 * Makes or checks a private runtime folder under the temporary folder and exports it as
 * XDG_RUNTIME_DIR when that is unset.
 */
#include "platform/qt/runtime_folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>

#include "platform/unique_fd.hpp"

namespace kit {

QString PrivateRuntimeFolder() {
  const QString folder = QDir::tempPath() + QStringLiteral("/kit-") + QString::number(::getuid());
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) return {};
  // O_NOFOLLOW refuses a symlink at that name; later checks use the opened descriptor, not the
  // path.
  const UniqueFd fd(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return {};
  struct stat info {};
  // An owned folder with group or other bits is narrowed to 0700; if that fails, the folder is
  // refused.
  const bool ours = ::fstat(fd.get(), &info) == 0 && info.st_uid == ::getuid() &&
                    ((info.st_mode & 077) == 0 || ::fchmod(fd.get(), 0700) == 0);
  return ours ? folder : QString();
}

void UsePrivateRuntimeFolderIfNone() {
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  const QString folder = PrivateRuntimeFolder();
  if (!folder.isEmpty()) qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

}  // namespace kit
