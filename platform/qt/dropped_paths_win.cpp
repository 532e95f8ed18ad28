#include <QDir>
#include <QUrl>

#include "platform/qt/dropped_paths.hpp"

namespace kit {

// Local files only, drives and shares alike ("file:///C:/a", "file://server/share/a"),
// in the usual spelling with backslashes. A relative path would be read against the
// working folder, which the drop did not name.
std::vector<std::string> DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    if (!url.isValid() || !url.isLocalFile()) continue;
    const QString path = QDir::toNativeSeparators(url.toLocalFile());
    if (!QDir::isAbsolutePath(path) || path.contains(QChar(u'\0'))) continue;
    paths.push_back(path.toStdString());
  }
  return paths;
}

}  // namespace kit
