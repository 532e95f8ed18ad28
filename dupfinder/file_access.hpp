#pragma once

namespace kit::dup {

// openat(2) as the finders call it for folders and files. Tests put a function
// of their own here to make one entry fail as an unreadable one would.
using OpenAtFunction = int (*)(int dir_fd, const char* path, int flags);

int OpenAt(int dir_fd, const char* path, int flags);
// nullptr restores the real openat.
void SetOpenAtForTesting(OpenAtFunction function);

}  // namespace kit::dup
