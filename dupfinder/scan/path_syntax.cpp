#include "dupfinder/scan/path_syntax.hpp"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/path_parts.hpp"

namespace kit::dup {

// A relative text is read as if under the root, so its normal form is absolute too.
PathRoot RootOf(std::string_view path) { return {"/", !path.empty() && path.front() == '/' ? 1u : 0u}; }

bool IsPathSeparator(char c) { return c == '/'; }

std::string Anchored(const std::string& current, std::string_view path) { return JoinPath(current, path); }

std::string WorkingFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE) buffer.resize(buffer.size() * 2);
  return buffer[0] == '/' ? std::string(buffer.data()) : "/";
}

}  // namespace kit::dup
