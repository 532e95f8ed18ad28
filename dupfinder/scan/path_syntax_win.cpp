#include <windows.h>

#include "dupfinder/scan/path_syntax.hpp"
#include "platform/path_parts.hpp"
#include "platform/win/wide_text.hpp"

// Windows paths: a root is a drive ("C:\") or a share ("\\server\share\"); either
// separator is taken, the backslash is written.
namespace kit::dup {
namespace {

// The length of the root at the start of an absolute path: "C:\" or "\\server\share".
size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && IsPathSeparator(path[2])) return 3;
  if (path.size() >= 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1])) {
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !IsPathSeparator(path[at])) ++at;
      if (part == 0 && at < path.size()) ++at;
    }
    return at;
  }
  return 0;
}

}  // namespace

PathRoot RootOf(std::string_view path) {
  PathRoot root{std::string(path.substr(0, RootLength(path))), 0};
  root.length = root.spelled.size();
  for (char& c : root.spelled) {
    if (c == '/') c = '\\';
  }
  std::string& s = root.spelled;
  if (s.size() >= 3 && s[1] == ':' && s[0] >= 'a' && s[0] <= 'z') s[0] -= 'a' - 'A';
  return root;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

std::string Anchored(const std::string& current, std::string_view path) {
  // "\x": on the current drive.
  if (!path.empty() && IsPathSeparator(path.front())) return current.substr(0, RootLength(current)) + std::string(path);
  // "D:x": relative to that drive's root; the working folder of another drive is not kept.
  if (path.size() >= 2 && path[1] == ':') return JoinPath(std::string(path.substr(0, 2)) + '\\', path.substr(2));
  return JoinPath(current, path);
}

std::string WorkingFolder() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length >= folder.size()) {
    folder.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length < folder.size() ? length : 0);
  const std::string utf8 = Utf8Text(folder);
  return RootLength(utf8) > 0 ? utf8 : "C:\\";
}

}  // namespace kit::dup
