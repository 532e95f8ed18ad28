/*
 * Checks Resolve against a cursor fixed at "/home/u" with relative, dotted, rooted, empty and
 * spaced paths, where ".." past the root stops at "/".
 */
#include "dupfinder/scan/scan_cursor.hpp"

#include <gtest/gtest.h>

namespace kit::dup {
namespace {

TEST(ScanCursor, ResolvesRelativePathsAgainstTheCurrentFolder) {
  const ScanCursor cursor("/home/u");
  const std::pair<const char*, const char*> cases[] = {
      {"photos", "/home/u/photos"},
      {"./a/../b/", "/home/u/b"},
      {"..", "/home"},
      {"../../..", "/"},
      {"/x//y/", "/x/y"},
      {"/", "/"},
      {"", "/home/u"},
      {"a b/c", "/home/u/a b/c"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(cursor.Resolve(path), expected) << path;
}

}  // namespace
}  // namespace kit::dup
