#include "platform/qt/dropped_paths.hpp"

#include <QUrl>

namespace kit {

std::vector<std::string> DroppedPaths(const QMimeData& data) {
  std::vector<std::string> paths;
  for (const QUrl& url : data.urls()) {
    // A URL Qt could not read (say, a host name it refuses) may still answer with a path.
    if (!url.isValid() || !url.isLocalFile()) continue;
    const QString host = url.host();
    if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) continue;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0')) continue;
    paths.push_back(path.toStdString());
  }
  return paths;
}

}  // namespace kit
