#pragma once
#include <csignal>

namespace kit {

// Called once at a program's start: a write past the file-size limit (`ulimit -f`) then
// fails with EFBIG and is reported like a full disk, instead of the kernel's SIGXFSZ
// ending the program without a word. Windows has no such signal.
inline void IgnoreFileSizeSignal() {
#ifdef SIGXFSZ
  std::signal(SIGXFSZ, SIG_IGN);
#endif
}

}  // namespace kit
