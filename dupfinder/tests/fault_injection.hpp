#pragma once
#include <fcntl.h>

#include <cerrno>
#include <string>
#include <string_view>

namespace kit::dup::testing {

// Opens of a path whose last component is `blocked` fail as an unreadable file's
// would. Installed with SetOpenAtForTesting(FailingOpenAt).
inline std::string blocked;
inline int FailingOpenAt(int dir_fd, const char* path, int flags) {
  const std::string_view p(path);
  if (p.ends_with(blocked) && (p.size() == blocked.size() || p[p.size() - blocked.size() - 1] == '/')) {
    errno = EACCES;
    return -1;
  }
  return ::openat(dir_fd, path, flags);
}

}  // namespace kit::dup::testing
