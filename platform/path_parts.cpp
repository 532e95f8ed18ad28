/*
 * Splits and joins paths under a PathRule, whose delimiters end a folder name and whose separator
 * is inserted when joining. NamePart and DirectoryPart share LastDelimiter.
 */
#include "platform/path_parts.hpp"

namespace kit {
namespace {

// 1-based position of the last delimiter, 0 when there is none.
size_t LastDelimiter(std::string_view path, PathRule rule) {
  // Any of the rule's delimiters counts. Returning 0 when there is none makes NamePart return the
  // whole path and DirectoryPart an empty one.
  const size_t at = path.find_last_of(rule.delimiters);
  return at == std::string_view::npos ? 0 : at + 1;
}

}  // namespace

std::string NamePart(std::string_view path, PathRule rule) {
  return std::string(path.substr(LastDelimiter(path, rule)));
}

std::string DirectoryPart(std::string_view path, PathRule rule) {
  const size_t k = LastDelimiter(path, rule);
  // The separator before the name is dropped unless the character before it is also a delimiter,
  // so a root keeps it. With "/" as the delimiter, "/a/b" gives "/a" while "/b" gives "/".
  const bool drop_separator =
      k > 1 && path[k - 1] == rule.separator && rule.delimiters.find(path[k - 2]) == std::string_view::npos;
  return std::string(path.substr(0, drop_separator ? k - 1 : k));
}

std::string JoinPath(std::string_view folder, std::string_view name, PathRule rule) {
  std::string path(folder);
  // A folder already ending in the separator or in '/' gets nothing added. An empty folder gets
  // one, so with '/' as the separator, "" and "x" give "/x".
  if (path.empty() || (path.back() != rule.separator && path.back() != '/')) path += rule.separator;
  path += name;
  return path;
}

}  // namespace kit
