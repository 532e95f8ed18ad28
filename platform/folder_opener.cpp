#include "platform/folder_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace kit {

int OpenFolder(const std::string& dir) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  // A session of its own: closing the caller's terminal must not take the file manager along.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
  char program[] = "xdg-open";
  // xdg-open reads an argument starting with "-" as an option and one with a colon
  // before its first "/" as a URL; "./" keeps a relative folder a folder.
  std::string target = dir.empty() || dir.front() == '/' ? dir : "./" + dir;
  char* argv[] = {program, target.data(), nullptr};

  // The opener is spawned from a middle process that ends at once, which hands it to
  // init (or the nearest subreaper): nobody has to wait for it. Everything is prepared
  // above so that the middle process only spawns and exits.
  int error = 0;
  const pid_t middle = fork();
  if (middle == 0) {
    pid_t opener;
    _exit(posix_spawnp(&opener, program, &files, &attributes, argv, environ));
  }
  if (middle < 0) {
    error = errno;
  } else {
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    error = WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&files);
  return error;
}

}  // namespace kit
