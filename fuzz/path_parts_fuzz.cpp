// Directory and name parts of any path text under either rule: the name holds no delimiter,
// the directory is the text before the last delimiter, and the two parts rebuild the path,
// with the separator between them exactly where the rule drops it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "platform/path_parts.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const kit::PathRule rule = data[0] & 1 ? kit::kWindowsPaths : kit::kPosixPaths;
  const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto is_delimiter = [&](char c) { return rule.delimiters.find(c) != std::string_view::npos; };

  size_t k = 0;  // 1-based position of the last delimiter
  for (size_t i = 0; i < path.size(); ++i) {
    if (is_delimiter(path[i])) k = i + 1;
  }
  const bool dropped = k > 1 && path[k - 1] == rule.separator && !is_delimiter(path[k - 2]);

  const std::string name = kit::NamePart(path, rule);
  const std::string directory = kit::DirectoryPart(path, rule);
  for (char c : name) FUZZ_CHECK(!is_delimiter(c));
  FUZZ_CHECK(directory.size() == (dropped ? k - 1 : k));
  FUZZ_CHECK(directory + (dropped ? std::string(1, rule.separator) : std::string()) + name == path);
  return 0;
}
