#include "clipboard_owner.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "selection_server.hpp"

namespace kit {
namespace {

constexpr char kOwned = 1;

// Nothing of the caller's may stay attached to the background owner: a caller reading
// our output to its end (`$(namecopy ...)`) would otherwise wait until the clipboard
// changes hands. Returns the report pipe's new descriptor, or -1.
int DetachFromCaller(int report_fd) {
  const int kept = fcntl(report_fd, F_DUPFD_CLOEXEC, 3);
  const int null = open("/dev/null", O_RDWR);
  if (kept < 0 || null < 0 || chdir("/") != 0) return -1;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(null, fd);
  if (kept > 3) close_range(3, kept - 1, 0);
  close_range(kept + 1, ~0U, 0);
  signal(SIGPIPE, SIG_IGN);
  return kept;
}

[[noreturn]] void OwnInBackground(std::string text, int report_fd) {
  report_fd = DetachFromCaller(report_fd);
  if (report_fd >= 0) {
    SelectionServer server(std::move(text));
    if (server.TakeOwnership() && write(report_fd, &kOwned, 1) == 1) {
      close(report_fd);
      server.Serve();
    }
  }
  _exit(0);
}

}  // namespace

bool PublishClipboardText(std::string text) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t middle = fork();
  if (middle == 0) {
    // The owner gets a session of its own, so closing the caller's terminal does not end
    // it, and is forked from a middle process that ends at once, so it is never our child.
    close(report[0]);
    if (setsid() < 0 || fork() != 0) _exit(0);
    OwnInBackground(std::move(text), report[1]);
  }
  close(report[1]);
  if (middle > 0) {
    while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // The owner writes once it owns the selection; a closed pipe means it could not.
  char answer = 0;
  ssize_t got;
  while ((got = read(report[0], &answer, 1)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return got == 1 && answer == kOwned;
}

}  // namespace kit
