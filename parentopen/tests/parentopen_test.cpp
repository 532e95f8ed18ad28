#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/file_bytes.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;

// Runs parentopen with a fake xdg-open first on PATH. The test process is a subreaper,
// so the detached openers come back to it and WaitForOpeners can tell when all are done.
class ParentOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    char pattern[] = "/tmp/parentopen_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "bin");
  }
  void TearDown() override {
    WaitForOpeners();
    fs::remove_all(dir_);
  }

  // The fake records one line per call: its argument count, a bar, its first argument.
  void InstallFakeOpener(const std::string& before_recording = "") {
    const fs::path fake = dir_ / "bin" / "xdg-open";
    std::ofstream(fake) << "#!/bin/sh\n"
                        << before_recording << "\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << Log().string() << "'\n";
    fs::permissions(fake, fs::perms::owner_all);
  }

  // Runs parentopen to its exit; returns its exit status and leaves its stderr in Errors().
  // With only_fakes the fake folder is all of PATH, so a real xdg-open cannot be found.
  int Run(const std::vector<std::string>& args, bool only_fakes = false) {
    const char* path = std::getenv("PATH");
    std::string search = (dir_ / "bin").string();
    if (!only_fakes && path != nullptr) search += std::string(":") + path;
    std::vector<std::string> env = {"PATH=" + search};
    for (char** e = environ; *e != nullptr; ++e) {
      if (std::string_view(*e).substr(0, 5) != "PATH=") env.emplace_back(*e);
    }
    std::vector<std::string> argv = {KIT_BIN_DIR "/parentopen"};
    argv.insert(argv.end(), args.begin(), args.end());
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, argv[0].c_str(), &files, nullptr, Pointers(argv).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void WaitForOpeners() {
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
  }

  // The recorded calls, sorted: the openers run side by side and finish in any order.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    std::istringstream lines(ReadBytes(Log()));
    for (std::string line; std::getline(lines, line);) calls.push_back(line);
    std::sort(calls.begin(), calls.end());
    return calls;
  }

  fs::path Log() const { return dir_ / "calls"; }
  std::string Errors() const { return ReadBytes(dir_ / "stderr"); }

 private:
  static std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
  }

  fs::path dir_;
};

TEST_F(ParentOpen, OpensTheDirectoryPartOfEachArgumentAsOneArgument) {
  InstallFakeOpener();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> calls;  // sorted
  };
  const Case cases[] = {
      {{"/a/b/file"}, {"1|/a/b"}},
      {{"/file"}, {"1|/"}},
      {{"/a/b/"}, {"1|/a/b"}},
      {{"name"}, {"1|"}},
      {{"a/b/file"}, {"1|./a/b"}},
      {{"-notes/todo.txt"}, {"1|./-notes"}},
      {{"https:/x/file"}, {"1|./https:/x"}},
      {{"/dir with spaces/f"}, {"1|/dir with spaces"}},
      {{"/tmp/$(touch x);'q\"/f"}, {"1|/tmp/$(touch x);'q\""}},
      {{"/home/пользователь/отчёт.txt"}, {"1|/home/пользователь"}},
      {{"/a/x", "/a/y", "/b/z"}, {"1|/a", "1|/a", "1|/b"}},
      {{"/a/x", "", "/b/z"}, {"1|/a"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    fs::remove(Log());
    EXPECT_EQ(Run(c.args), 0);
    WaitForOpeners();
    EXPECT_EQ(Calls(), c.calls) << (c.args.empty() ? "(none)" : c.args.front());
    EXPECT_EQ(Errors(), "");
  }
}

TEST_F(ParentOpen, DoesNotWaitForTheOpener) {
  InstallFakeOpener("sleep 2");
  EXPECT_EQ(Run({"/a/b/file"}), 0);
  EXPECT_EQ(Calls(), std::vector<std::string>{}) << "parentopen waited for xdg-open";
  WaitForOpeners();
  EXPECT_EQ(Calls(), std::vector<std::string>{"1|/a/b"}) << "xdg-open did not outlive parentopen";
}

TEST_F(ParentOpen, MissingOpenerIsReportedButNotAFailure) {
  EXPECT_EQ(Run({"/a/x", "/b/y"}, true), 0);
  EXPECT_EQ(Errors(),
            "parentopen: cannot start xdg-open: No such file or directory\n"
            "parentopen: cannot start xdg-open: No such file or directory\n");
}

}  // namespace
