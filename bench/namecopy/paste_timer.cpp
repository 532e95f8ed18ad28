// Times copying 1,000 paths to the clipboard until they can be pasted: namecopy with the
// paths as arguments against `xclip -i` with the same text from a file, interleaved
// round by round. Every paste is checked byte for byte.
//   namecopy-bench NAMECOPY [ROUNDS]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs a program to its end; returns its stdout when wanted (a background owner keeps
// the copier's output open, so copiers get /dev/null).
std::string Run(std::vector<std::string> argv, bool want_output) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) std::exit(1);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (want_output) {
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0].c_str(), &files, nullptr, Pointers(argv).data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0].c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&files);
  close(out[1]);
  std::string output;
  char buffer[65536];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, got);
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return output;
}

struct Times {
  std::vector<double> copy, until_pasted;  // milliseconds
};

// The clipboard first gets another text (namecopy holds it once it returns), so that a
// paste of the expected text can only come from the copier under test. xclip takes the
// selection only after it has returned, so the paste is retried until the text arrives.
void CopyAndPaste(const std::string& namecopy, const std::vector<std::string>& copier, const std::string& expected,
                  Times& times) {
  Run({namecopy, "another text"}, false);
  const auto start = Clock::now();
  Run(copier, false);
  const auto copied = Clock::now();
  for (int attempt = 0; Run({"xclip", "-o", "-selection", "clipboard"}, true) != expected; ++attempt) {
    if (attempt == 1000) {
      std::fprintf(stderr, "%s: the text never pasted\n", copier[0].c_str());
      std::exit(1);
    }
  }
  const auto pasted = Clock::now();
  times.copy.push_back(std::chrono::duration<double, std::milli>(copied - start).count());
  times.until_pasted.push_back(std::chrono::duration<double, std::milli>(pasted - start).count());
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s NAMECOPY [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  std::vector<std::string> namecopy = {argv[1]};
  std::string text;
  for (int i = 1; i <= 1000; ++i) {
    namecopy.push_back("/home/user/Документы/project " + std::to_string(i % 37) + "/file_" + std::to_string(i) +
                       ".txt");
    text += namecopy.back() + '\r';
  }
  char path[] = "/tmp/namecopy-bench.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return 1;
  close(fd);
  const std::vector<std::string> xclip = {"xclip", "-i", "-selection", "clipboard", path};

  Times ours, theirs, warm_up;
  CopyAndPaste(argv[1], namecopy, text, warm_up);
  CopyAndPaste(argv[1], xclip, text, warm_up);
  for (int round = 0; round < rounds; ++round) {  // interleaved: both see the same load
    CopyAndPaste(argv[1], namecopy, text, ours);
    CopyAndPaste(argv[1], xclip, text, theirs);
  }
  unlink(path);

  std::printf("1,000 paths, %zu bytes, %d rounds, medians:\n", text.size(), rounds);
  std::printf("  namecopy  returns after %6.2f ms, pasted after %6.2f ms\n", Median(ours.copy),
              Median(ours.until_pasted));
  std::printf("  xclip -i  returns after %6.2f ms, pasted after %6.2f ms\n", Median(theirs.copy),
              Median(theirs.until_pasted));
  std::printf("ratio namecopy / xclip, until pasted: %.2f (goal: at most 1.50)\n",
              Median(ours.until_pasted) / Median(theirs.until_pasted));
  return 0;
}
