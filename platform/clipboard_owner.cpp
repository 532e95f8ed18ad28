#include "platform/clipboard_owner.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include "platform/selection_server.hpp"

namespace kit {
namespace {

// With a standard stream closed, the X connection could land on descriptor 0, 1 or 2,
// which the owner points at /dev/null.
void KeepStandardStreamsOpen() {
  int fd;
  while ((fd = open("/dev/null", O_RDWR | O_CLOEXEC)) >= 0 && fd <= STDERR_FILENO) fcntl(fd, F_SETFD, 0);
  if (fd > STDERR_FILENO) close(fd);
}

// Nothing of the caller's may stay attached to the background owner: a caller reading
// our output to its end (`$(namecopy ...)`) would otherwise wait until the clipboard
// changes hands, and a closing terminal would end the owner.
void DetachFromCaller(int kept_fd) {
  setsid();
  const int null = open("/dev/null", O_RDWR);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) dup2(null, fd);
  if (kept_fd > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, kept_fd - 1, 0);
  close_range(kept_fd + 1, ~0U, 0);
  signal(SIGPIPE, SIG_IGN);
  // Holds no mount busy; should even / be out of reach, staying put is harmless.
  [[maybe_unused]] const int in_root = chdir("/");
}

}  // namespace

bool PublishClipboardText(std::string text) {
  KeepStandardStreamsOpen();
  SelectionServer server(std::move(text));
  if (!server.TakeOwnership()) return false;
  // The selection is taken here, before the fork, so the caller need not wait for the
  // owner to be scheduled; the forked copy of the connection carries on from there.
  const pid_t owner = fork();
  if (owner < 0) return false;  // the server drops our claim: the clipboard is left empty
  if (owner == 0) {
    DetachFromCaller(server.ConnectionFd());
    server.Serve();
    _exit(0);
  }
  server.LeaveToOwner();
  return true;
}

}  // namespace kit
