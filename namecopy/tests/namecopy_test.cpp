#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Result {
  int status = -1;     // exit status, -1 when the program did not end by itself in time
  std::string output;  // stdout and stderr together
};

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs a program (found on PATH) and reads its output to the end. A background process
// that kept the output open would hold the end back, so that counts as a failure too.
Result Run(std::vector<std::string> argv, std::vector<std::string> env = {}, bool discard_output = false) {
  if (env.empty()) {
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  }
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (discard_output) {
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
  }
  posix_spawn_file_actions_adddup2(&files, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addclose(&files, out[0]);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0].c_str(), &files, nullptr, Pointers(argv).data(), Pointers(env).data());
  posix_spawn_file_actions_destroy(&files);
  close(out[1]);
  Result result;
  if (spawned != 0) {
    close(out[0]);
    result.output = "cannot start " + argv[0];
    return result;
  }
  // Generous: a loaded machine (tests run side by side) must not turn into a failure.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  char buffer[65536];
  for (;;) {
    pollfd readable{out[0], POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    result.output.append(buffer, got);
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  return result;
}

Result NameCopy(const std::vector<std::string>& names, std::vector<std::string> env = {}) {
  std::vector<std::string> argv = {KIT_BIN_DIR "/namecopy"};
  argv.insert(argv.end(), names.begin(), names.end());
  return Run(argv, std::move(env));
}

std::string Paste(const std::string& target = "UTF8_STRING") {
  const Result pasted = Run({"xclip", "-o", "-selection", "clipboard", "-t", target});
  EXPECT_EQ(pasted.status, 0) << pasted.output;
  return pasted.output;
}

// Another program takes the clipboard: xclip with a text of its own. Its background
// owner keeps stdout and stderr open, so they go elsewhere; and as it may take the
// selection only after xclip has returned, this waits until its text pastes.
void CopyWithXclip(const std::string& text) {
  char path[] = "/tmp/namecopy_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  EXPECT_EQ(Run({"xclip", "-i", "-selection", "clipboard", path}, {}, true).status, 0);
  unlink(path);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (Run({"xclip", "-o", "-selection", "clipboard"}).output != text) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "xclip did not take the clipboard";
    std::this_thread::sleep_for(10ms);
  }
}

class NameCopyOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display; run under xvfb-run -a";
  }
};

TEST_F(NameCopyOnX, PastesEachArgumentFollowedByACarriageReturn) {
  struct Case {
    std::vector<std::string> names;
    std::string text;
  };
  const Case cases[] = {
      {{"/home/u/a.txt"}, "/home/u/a.txt\r"},
      {{"/a", "b"}, "/a\rb\r"},
      {{"/x y/z w.txt"}, "/x y/z w.txt\r"},
      {{"/a", "/a"}, "/a\r/a\r"},
      {{"/home/пользователь/Документы", "отчёт.txt"}, "/home/пользователь/Документы\rотчёт.txt\r"},
      {{"not \xff\xfe utf-8", "\"quoted\" \\ $HOME"}, "not \xff\xfe utf-8\r\"quoted\" \\ $HOME\r"},
      {{"/a", "", "/b"}, "/a\r"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    CopyWithXclip("something else");
    const Result copied = NameCopy(c.names);
    EXPECT_EQ(copied.status, 0) << copied.output;
    EXPECT_EQ(copied.output, "");
    EXPECT_EQ(Paste(), c.text);
  }
}

TEST_F(NameCopyOnX, OffersTheTextUnderEveryTextTarget) {
  ASSERT_EQ(NameCopy({"/tmp/пример файла"}).status, 0);
  for (const char* target : {"UTF8_STRING", "STRING", "TEXT", "text/plain", "text/plain;charset=utf-8"}) {
    EXPECT_EQ(Paste(target), "/tmp/пример файла\r") << target;
    EXPECT_NE(Paste("TARGETS").find(std::string(target) + "\n"), std::string::npos) << target;
  }
}

TEST_F(NameCopyOnX, LargeTextPastesWhole) {
  // Well beyond one X request, so the text travels in INCR steps.
  std::vector<std::string> names;
  std::string text;
  for (int i = 0; i < 12; ++i) {
    std::string name = std::string("/").append(std::to_string(i)) + "/";
    for (int j = 0; name.size() < 100000; ++j) name += static_cast<char>('a' + (i * 7 + j) % 26);
    names.push_back(name);
    text += name + '\r';
  }
  ASSERT_EQ(NameCopy(names).status, 0);
  const std::string pasted = Paste();
  EXPECT_EQ(pasted.size(), text.size());
  EXPECT_TRUE(pasted == text);
}

std::vector<pid_t> Children() {
  std::ifstream list(std::string("/proc/self/task/").append(std::to_string(getpid())) + "/children");
  std::vector<pid_t> pids;
  for (pid_t pid; list >> pid;) pids.push_back(pid);
  return pids;
}

bool Ends(pid_t pid) {
  for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST_F(NameCopyOnX, OwnerEndsWhenAnotherProgramTakesTheClipboard) {
  // As a subreaper this test inherits the background owner and can watch it end.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_EQ(NameCopy({"/a"}).status, 0);
  const std::vector<pid_t> owners = Children();
  ASSERT_EQ(owners.size(), 1u);
  EXPECT_EQ(Paste(), "/a\r");
  EXPECT_EQ(Paste(), "/a\r") << "the owner serves every request";

  CopyWithXclip("taken");
  EXPECT_TRUE(Ends(owners.front()));
  EXPECT_EQ(Paste(), "taken");
  for (pid_t xclip_owner : Children()) {
    kill(xclip_owner, SIGTERM);
    waitpid(xclip_owner, nullptr, 0);
  }
}

TEST(NameCopy, WithoutADisplayItSaysSoAndFails) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string_view(*e).substr(0, 8) != "DISPLAY=") env.emplace_back(*e);
  }
  const Result without = NameCopy({"/a"}, env);
  EXPECT_EQ(without.status, 1);
  EXPECT_EQ(without.output, "namecopy: Cannot open clipboard\n");

  env.push_back("DISPLAY=:9999");  // a display nobody serves
  const Result unserved = NameCopy({"/a"}, env);
  EXPECT_EQ(unserved.status, 1);
  EXPECT_EQ(unserved.output, "namecopy: Cannot open clipboard\n");
}

}  // namespace
