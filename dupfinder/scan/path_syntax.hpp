#pragma once
#include <string>
#include <string_view>

namespace kit::dup {

// How this platform spells an absolute path, for the scan cursor's normal form.

// The root at the start of `path` as the normal form writes it ("/"; "C:\" or
// "\\server\share" on Windows), and how many characters of `path` it takes (0 when
// `path` is relative).
struct PathRoot {
  std::string spelled;
  size_t length = 0;
};
PathRoot RootOf(std::string_view path);

// Whether `c` separates the components of a path.
bool IsPathSeparator(char c);

// A relative `path` put under the folder `current`, before ".." and "." are folded.
std::string Anchored(const std::string& current, std::string_view path);

// The process's working folder, or a root when it has none that is absolute.
std::string WorkingFolder();

}  // namespace kit::dup
