/*
 * Resolves paths against a working folder for POSIX systems. The constructor reads the process's
 * current folder once, and Resolve joins a relative path onto it. NormalPath reduces any absolute
 * path to one slash-separated form without empty parts, "." or "..", and never climbs above the
 * root.
 */
#include "dupfinder/scan_cursor.hpp"

#include <unistd.h>

#include <vector>

namespace kit::dup {

ScanCursor::ScanCursor() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) buffer.resize(buffer.size() * 2);
  current_ = buffer[0] == '/' ? NormalPath(buffer.data()) : "/";
}

std::string ScanCursor::Resolve(std::string_view path) const {
  if (!path.empty() && path.front() == '/') return NormalPath(path);
  std::string joined = current_;
  joined += '/';
  joined += path;
  return NormalPath(joined);
}

std::string NormalPath(std::string_view absolute) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= absolute.size()) {
    size_t end = absolute.find('/', at);
    if (end == std::string_view::npos) end = absolute.size();
    const std::string_view part = absolute.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string normal;
  for (std::string_view part : parts) {
    normal += '/';
    normal += part;
  }
  // Example: "/a/./b/../../.." leaves no parts, so the root "/" is returned rather than an empty
  // string.
  return normal.empty() ? "/" : normal;
}

}  // namespace kit::dup
