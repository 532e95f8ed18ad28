#pragma once
#include <string>
#include <string_view>

namespace kit {

// How one platform spells paths: the characters that end a directory part and the
// separator that a directory part drops when it ends in one.
struct PathRule {
  std::string_view delimiters;
  char separator;
};

inline constexpr PathRule kWindowsPaths{"\\:", '\\'};
inline constexpr PathRule kPosixPaths{"/", '/'};
#ifdef _WIN32
inline constexpr PathRule kNativePaths = kWindowsPaths;
#else
inline constexpr PathRule kNativePaths = kPosixPaths;
#endif

// The text after the last delimiter.
std::string NamePart(std::string_view path, PathRule rule = kNativePaths);

// The text before the last delimiter. A root keeps its separator ("/" of "/x",
// "D:\" of "D:\x"), a trailing separator is dropped ("/a/b/" gives "/a/b"), and a
// path without delimiter has the empty directory part.
std::string DirectoryPart(std::string_view path, PathRule rule = kNativePaths);

// `folder`, a separator and `name`; no second separator when `folder` ends in one
// (a root such as "/" or "C:\"). Windows takes "/" as a separator too.
std::string JoinPath(std::string_view folder, std::string_view name, PathRule rule = kNativePaths);

}  // namespace kit
