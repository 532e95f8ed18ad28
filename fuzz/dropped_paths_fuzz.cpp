// A dropped URI list, whatever its bytes: every path is absolute and holds no NUL, there are
// no more paths than URIs, and where every line is a plain file URL the paths are exactly
// those of this machine's URLs, decoded byte for byte by a reading written from the URL rules.
#include <QByteArray>
#include <QMimeData>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "platform/qt/dropped_paths.hpp"

namespace {

bool PlainPathByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
         c == '_' || c == '-' || c == '~';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lines of a URI list as a receiver reads them: split at LF, blanks trimmed, empty lines
// and comments skipped.
std::vector<std::string> UriLines(const QByteArray& list) {
  std::vector<std::string> lines;
  for (const QByteArray& line : list.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith('#')) lines.push_back(trimmed.toStdString());
  }
  return lines;
}

// For a plain "file://HOST/PATH" line (host and path of plain bytes and %XX escapes): the
// path when the host is this machine and the path holds no NUL, else an empty string.
// nullopt for any other line.
std::optional<std::string> PlainFileUrlPath(const std::string& line) {
  if (line.rfind("file://", 0) != 0) return std::nullopt;
  const size_t slash = line.find('/', 7);
  if (slash == std::string::npos) return std::nullopt;
  std::string host = line.substr(7, slash - 7);
  for (char& c : host) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    c = static_cast<char>(c | 0x20);
  }
  std::string path;
  for (size_t i = slash; i < line.size(); ++i) {
    if (line[i] == '%') {
      if (i + 2 >= line.size() || HexValue(line[i + 1]) < 0 || HexValue(line[i + 2]) < 0) return std::nullopt;
      path += static_cast<char>(HexValue(line[i + 1]) * 16 + HexValue(line[i + 2]));
      i += 2;
    } else if (PlainPathByte(line[i])) {
      path += line[i];
    } else {
      return std::nullopt;
    }
  }
  if (!host.empty() && host != "localhost") return std::string();
  return path.find('\0') == std::string::npos ? path : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray list(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  QMimeData mime;
  mime.setData(QStringLiteral("text/uri-list"), list);
  const std::vector<std::string> paths = kit::DroppedPaths(mime);

  const std::vector<std::string> lines = UriLines(list);
  FUZZ_CHECK(paths.size() <= lines.size());
  for (const std::string& path : paths) {
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    FUZZ_CHECK(path.find('\0') == std::string::npos);
  }

  std::vector<std::string> expected;
  for (const std::string& line : lines) {
    const std::optional<std::string> path = PlainFileUrlPath(line);
    if (!path) return 0;  // not a plain line: the general properties above are what holds
    if (!path->empty()) expected.push_back(*path);
  }
  FUZZ_CHECK(paths == expected);
  return 0;
}
