#pragma once

namespace kit::dup {

// openat(2) as the finders call it for folders and files. Tests put a function
// of their own here to make one entry fail as an unreadable one would.
using OpenAtFunction = int (*)(int dir_fd, const char* path, int flags);

#ifdef _WIN32
// On Windows OpenAt takes O_RDONLY for a file to read, or this for a folder to list.
inline constexpr int kOpenFolder = 0x40000000;
#endif

int OpenAt(int dir_fd, const char* path, int flags);
// nullptr restores the real openat.
void SetOpenAtForTesting(OpenAtFunction function);

}  // namespace kit::dup
