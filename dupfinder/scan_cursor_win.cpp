#include <windows.h>

#include <vector>

#include "dupfinder/scan_cursor.hpp"
#include "platform/win/wide_text.hpp"

// Windows paths: a root is a drive ("C:\") or a share ("\\server\share\"); either
// separator is taken, the backslash is written.
namespace kit::dup {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The length of the root at the start of an absolute path: "C:\" or "\\server\share".
size_t RootLength(std::string_view path) {
  if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) return 3;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (part == 0 && at < path.size()) ++at;
    }
    return at;
  }
  return 0;
}

}  // namespace

ScanCursor::ScanCursor() {
  std::wstring folder(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (length >= folder.size()) {
    folder.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  }
  folder.resize(length < folder.size() ? length : 0);
  const std::string utf8 = Utf8Text(folder);
  current_ = RootLength(utf8) > 0 ? NormalPath(utf8) : "C:\\";
}

std::string ScanCursor::Resolve(std::string_view path) const {
  if (RootLength(path) > 0) return NormalPath(path);
  std::string joined;
  if (!path.empty() && IsSeparator(path.front())) {
    joined = current_.substr(0, RootLength(current_));  // "\x": on the current drive
  } else if (path.size() >= 2 && path[1] == ':') {
    // "D:x": relative to that drive's root; the working folder of another drive is not kept.
    joined = std::string(path.substr(0, 2)) + '\\';
    path.remove_prefix(2);
  } else {
    joined = current_ + '\\';
  }
  joined += path;
  return NormalPath(joined);
}

std::string NormalPath(std::string_view absolute) {
  const size_t root_length = RootLength(absolute);
  std::string normal(absolute.substr(0, root_length));
  for (char& c : normal) {
    if (c == '/') c = '\\';
  }
  if (normal.size() >= 3 && normal[1] == ':' && normal[0] >= 'a' && normal[0] <= 'z') normal[0] -= 'a' - 'A';
  std::vector<std::string_view> parts;
  size_t at = root_length;
  while (at <= absolute.size()) {
    size_t end = at;
    while (end < absolute.size() && !IsSeparator(absolute[end])) ++end;
    const std::string_view part = absolute.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0 || (!normal.empty() && normal.back() != '\\')) normal += '\\';
    normal += parts[i];
  }
  return normal;
}

}  // namespace kit::dup
