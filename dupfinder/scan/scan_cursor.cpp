/*
 * Turns path text into an absolute lexical normal form. ScanCursor keeps the current folder,
 * starting from the normalised working folder. Resolve normalises rooted text directly and anchors
 * other text under the current folder first. NormalPath drops empty and "." parts, lets ".."
 * remove the previous part but never the root, and rejoins with the native separator.
 */
#include "dupfinder/scan/scan_cursor.hpp"

#include <vector>

#include "dupfinder/scan/path_syntax.hpp"
#include "platform/path_parts.hpp"

namespace kit::dup {

ScanCursor::ScanCursor() : current_(NormalPath(WorkingFolder())) {}

std::string ScanCursor::Resolve(std::string_view path) const {
  if (RootOf(path).length > 0) return NormalPath(path);
  return NormalPath(Anchored(current_, path));
}

std::string NormalPath(std::string_view absolute) {
  const PathRoot root = RootOf(absolute);
  std::vector<std::string_view> parts;
  size_t at = root.length;
  while (at <= absolute.size()) {
    size_t end = at;
    while (end < absolute.size() && !IsPathSeparator(absolute[end])) ++end;
    const std::string_view part = absolute.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // The `<=` lets the final part be read at the end of the text: "/a/b" gives parts "a" and "b".
    at = end + 1;
  }
  std::string normal = root.spelled;
  for (std::string_view part : parts) {
    if (!normal.empty() && normal.back() != kNativePaths.separator) normal += kNativePaths.separator;
    normal += part;
  }
  return normal;
}

}  // namespace kit::dup
