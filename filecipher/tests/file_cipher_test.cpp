#include "filecipher/file_cipher.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "filecipher/input_file.hpp"
#include "filecipher/rc4.hpp"
#include "platform/replacing_file.hpp"
#include "platform/tests/file_bytes.hpp"

namespace kit::filecipher {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string data(n, '\0');
  for (char& c : data) c = static_cast<char>(random());
  return data;
}

// What the whole-file run gives: every byte through CipherByte, from one key schedule.
std::string Enciphered(const std::string& data, std::string_view key) {
  CipherState state;
  CipherInit(state, key);
  std::string out = data;
  for (char& c : out) c = static_cast<char>(CipherByte(state, static_cast<uint8_t>(c)));
  return out;
}

// An attribute's value, or "-" when there is none.
std::string Attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t n = getxattr(path.c_str(), name, value.data(), value.size());
  return n < 0 ? "-" : value.substr(0, static_cast<size_t>(n));
}

// A POSIX access list in the kernel's form: entries of tag, permissions and id.
std::string AccessList(std::initializer_list<std::pair<uint16_t, uint16_t>> owner_group_mask_other, uint32_t named_user,
                       uint16_t named_user_permissions) {
  constexpr uint32_t kNoId = ~0u;
  std::string list;
  const auto put = [&](const auto value) { list.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(uint32_t{2});
  for (const auto& [tag, permissions] : owner_group_mask_other) {
    if (tag == 4) {  // named users sort before the owning group
      put(uint16_t{2});
      put(named_user_permissions);
      put(named_user);
    }
    put(tag);
    put(permissions);
    put(kNoId);
  }
  return list;
}

// Waits until the clock that stamps changes has moved past the last change of `path`, so
// that a change made next cannot carry the same change time.
void WaitPastLastChange(const fs::path& path) {
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  for (;;) {
    timespec now;
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > st.st_ctim.tv_sec || (now.tv_sec == st.st_ctim.tv_sec && now.tv_nsec > st.st_ctim.tv_nsec)) return;
    usleep(1000);
  }
}

// Writes `change` over the start of `path` and puts its modification time back.
void WriteKeepingTheTime(const fs::path& path, const std::string& change) {
  const auto modified = fs::last_write_time(path);
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file << change;
  file.close();
  fs::last_write_time(path, modified);
}

// Several blocks and a ragged end.
constexpr size_t kSeveralBlocks = (5 << 20) / 2 + 3;

class FileCipherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/filecipher-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    SetBeforeReplaceForTesting({});
    fs::remove_all(dir_);
  }

  fs::path Path(const char* name) const { return dir_ / name; }

  // Names in the folder; a leftover temporary file shows up here.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

TEST_F(FileCipherTest, AgreesWithOpenssl) {
  const std::string data = RandomBytes(kSeveralBlocks, 1);
  WriteBytes(Path("in"), data);
  // The peer's RC4 takes exactly 16 key bytes.
  const std::string key = RandomBytes(16, 2);
  std::string hex;
  for (const char c : key) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", static_cast<uint8_t>(c));
    hex += pair;
  }
  const std::string command = "openssl enc -rc4 -provider legacy -provider default -nosalt -K " + hex + " -in " +
                              Path("in").string() + " -out " + Path("peer").string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  EXPECT_EQ(CipherFile(Path("in"), Path("ours"), key), CipherOutcome::kWritten);
  EXPECT_EQ(ReadBytes(Path("ours")), ReadBytes(Path("peer")));
}

TEST_F(FileCipherTest, BlockwiseRunGivesTheWholeFileResultAndRoundTrips) {
  const std::string data = RandomBytes(kSeveralBlocks, 3);
  WriteBytes(Path("plain"), data);
  ASSERT_EQ(CipherFile(Path("plain"), Path("secret"), "ZQX"), CipherOutcome::kWritten);
  const std::string secret = ReadBytes(Path("secret"));
  EXPECT_EQ(secret.size(), data.size());
  EXPECT_EQ(secret, Enciphered(data, "ZQX"));

  ASSERT_EQ(CipherFile(Path("secret"), Path("again"), "ZQX"), CipherOutcome::kWritten);
  EXPECT_EQ(ReadBytes(Path("again")), data);
}

TEST_F(FileCipherTest, EveryFileStartsFromTheBeginningOfTheKeystream) {
  WriteBytes(Path("a"), "same contents");
  WriteBytes(Path("b"), "same contents");
  CipherFile(Path("a"), Path("a.out"), "k");
  CipherFile(Path("b"), Path("b.out"), "k");
  EXPECT_EQ(ReadBytes(Path("a.out")), ReadBytes(Path("b.out")));
  EXPECT_EQ(ReadBytes(Path("a.out")), Enciphered("same contents", "k"));
}

TEST_F(FileCipherTest, ZeroByteInputGivesZeroByteOutput) {
  WriteBytes(Path("empty"), "");
  WriteBytes(Path("old"), "old contents");
  EXPECT_EQ(CipherFile(Path("empty"), Path("new"), "k"), CipherOutcome::kWritten);
  EXPECT_EQ(CipherFile(Path("empty"), Path("old"), "k"), CipherOutcome::kWritten);
  EXPECT_TRUE(fs::exists(Path("new")));
  EXPECT_EQ(fs::file_size(Path("new")), 0u);
  EXPECT_EQ(fs::file_size(Path("old")), 0u);
}

TEST_F(FileCipherTest, InputItselfIsReplacedWhole) {
  const std::string data = RandomBytes(kSeveralBlocks, 4);
  WriteBytes(Path("file"), data);
  fs::permissions(Path("file"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

  ASSERT_EQ(CipherFile(Path("file"), Path("file"), "ZQX"), CipherOutcome::kWritten);
  EXPECT_EQ(ReadBytes(Path("file")), Enciphered(data, "ZQX"));
  EXPECT_EQ(fs::status(Path("file")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

// The access list and the extended attributes stay with the file, and an access list the
// folder gives new files does not creep in: the owning group gets no more than it had.
TEST_F(FileCipherTest, ReplacedFileKeepsItsAccessListAndAttributes) {
  constexpr char kAccess[] = "system.posix_acl_access";
  constexpr char kDefault[] = "system.posix_acl_default";
  // Owner rw, the user nobody rw, the group r, mask rw, others nothing: mode 0660.
  const std::string file_list = AccessList({{1, 6}, {4, 4}, {0x10, 6}, {0x20, 0}}, 65534, 6);
  // New files in the folder would give nobody read access.
  const std::string folder_list = AccessList({{1, 7}, {4, 5}, {0x10, 7}, {0x20, 5}}, 65534, 4);
  fs::create_directory(Path("sub"));
  WriteBytes(Path("probe"), "");
  if (setxattr(Path("probe").c_str(), "user.probe", "1", 1, 0) != 0 ||
      setxattr(Path("sub").c_str(), kDefault, folder_list.data(), folder_list.size(), 0) != 0)
    GTEST_SKIP() << "no extended attributes or access lists here: " << std::strerror(errno);
  fs::remove(Path("probe"));

  struct Case {
    const char* file;
    bool with_list;
  };
  for (const Case c : {Case{"file", true}, Case{"sub/file", true}, Case{"sub/plain", false}}) {
    const fs::path path = dir_ / c.file;
    WriteBytes(path, "contents");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (c.with_list) {
      ASSERT_EQ(setxattr(path.c_str(), kAccess, file_list.data(), file_list.size(), 0), 0);
    }
    ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
    const std::string list_before = Attribute(path, kAccess);
    const auto mode_before = fs::status(path).permissions();

    ASSERT_EQ(CipherFile(path, path, "k"), CipherOutcome::kWritten) << c.file;
    EXPECT_EQ(ReadBytes(path), Enciphered("contents", "k")) << c.file;
    EXPECT_EQ(Attribute(path, kAccess), list_before) << c.file;
    EXPECT_EQ(Attribute(path, "user.note"), "kept") << c.file;
    EXPECT_EQ(fs::status(path).permissions(), mode_before) << c.file;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"file", "sub"}));
}

// Another user's file (or one of a group the user is not in) that an ordinary user may
// write: a replacement could not keep its owner and group, and would be left with rights
// nobody chose, so it is not replaced; nor is a file with other names, which would keep
// the old contents.
TEST_F(FileCipherTest, AFileWhoseOwnerOrNamesCannotBeKeptIsNotReplaced) {
  WriteBytes(Path("file"), "contents");
  fs::create_hard_link(Path("file"), Path("second name"));
  try {
    CipherFile(Path("file"), Path("file"), "k");
    ADD_FAILURE() << "a file with two names was replaced";
  } catch (const CipherFailure& failure) {
    EXPECT_EQ(failure.side, CipherFailure::Side::kOutput);
    EXPECT_NE(std::string(failure.what()).find("жёсткие ссылки"), std::string::npos) << failure.what();
  }
  EXPECT_EQ(ReadBytes(Path("second name")), "contents");
  EXPECT_EQ(ReadBytes(Path("file")), "contents");
  fs::remove(Path("second name"));

  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the file to another user";
  constexpr gid_t kShared = 4321;
  using fs::perms;
  const perms owner = perms::owner_read | perms::owner_write;
  const perms group = perms::group_read | perms::group_write;
  const perms others = perms::others_read | perms::others_write;
  struct Case {
    gid_t file_group;
    perms rights;
  };
  const Case cases[] = {{kShared, owner | group}, {kShared + 1, owner | group | others}};
  fs::permissions(dir_, perms::all);
  for (const Case& c : cases) {
    WriteBytes(Path("file"), "contents");
    ASSERT_EQ(chown(Path("file").c_str(), 0, c.file_group), 0);
    fs::permissions(Path("file"), c.rights);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgroups(1, &kShared) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      try {
        CipherFile(Path("file"), Path("file"), "k");
        _exit(0);
      } catch (const CipherFailure& failure) {
        _exit(std::string(failure.what()).find("другому пользователю") != std::string::npos ? 3 : 1);
      } catch (...) {
        _exit(1);
      }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    struct stat st;
    ASSERT_EQ(stat(Path("file").c_str(), &st), 0);
    EXPECT_EQ(ReadBytes(Path("file")), "contents");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, c.file_group);
    EXPECT_EQ(fs::status(Path("file")).permissions(), c.rights);
    EXPECT_EQ(Names(), std::vector<std::string>{"file"});
  }
}

TEST_F(FileCipherTest, NewFileTakesTheUsualRights) {
  WriteBytes(Path("in"), "x");
  fs::permissions(Path("in"), fs::perms::owner_read);
  const mode_t old_mask = umask(027);
  CipherFile(Path("in"), Path("out"), "k");
  umask(old_mask);
  EXPECT_EQ(fs::status(Path("out")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(FileCipherTest, LinkToTheTargetStaysALink) {
  WriteBytes(Path("real"), "old");
  fs::create_symlink(Path("real"), Path("link"));
  WriteBytes(Path("in"), "new contents");
  CipherFile(Path("in"), Path("link"), "k");
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(ReadBytes(Path("real")), Enciphered("new contents", "k"));
}

// A link that points to nothing yet: the file is made where it points, and the link stays,
// for a link given by its full path or by one relative to the link's folder, and a chain.
TEST_F(FileCipherTest, DanglingLinkGetsItsFileWhereItPoints) {
  WriteBytes(Path("in"), "new contents");
  fs::create_directory(Path("sub"));
  fs::create_symlink(Path("sub") / "c", Path("sub") / "to-c");
  struct Case {
    const char* link;
    fs::path points_to;
    const char* file;
  };
  const Case cases[] = {
      {"full", Path("sub") / "a", "sub/a"},
      {"sub/relative", "b", "sub/b"},
      {"chain", "sub/to-c", "sub/c"},
  };
  for (const Case& c : cases) {
    fs::create_symlink(c.points_to, dir_ / c.link);
    ASSERT_EQ(CipherFile(Path("in"), dir_ / c.link, "k"), CipherOutcome::kWritten) << c.link;
    EXPECT_TRUE(fs::is_symlink(dir_ / c.link)) << c.link;
    EXPECT_EQ(ReadBytes(dir_ / c.file), Enciphered("new contents", "k")) << c.link;
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"chain", "full", "in", "sub"}));
}

TEST_F(FileCipherTest, DanglingLinkIntoAMissingFolderIsRefused) {
  WriteBytes(Path("in"), "contents");
  fs::create_symlink("nowhere/file", Path("link"));
  try {
    CipherFile(Path("in"), Path("link"), "k");
    ADD_FAILURE() << "written through a link into a missing folder";
  } catch (const CipherFailure& failure) {
    EXPECT_EQ(failure.side, CipherFailure::Side::kOutput);
    EXPECT_EQ(failure.path, Path("link"));
    EXPECT_EQ(std::string(failure.what()), "ссылка ведёт в папку «" + Path("nowhere").string() + "», которой нет");
  }
  EXPECT_TRUE(fs::is_symlink(Path("link")));
  EXPECT_EQ(Names(), (std::vector<std::string>{"in", "link"}));
}

// What is not a plain file is refused before a name is asked for its result.
TEST_F(FileCipherTest, CheckInputKindRefusesWhatIsNotAPlainFile) {
  WriteBytes(Path("plain"), "contents");
  fs::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  fs::create_symlink(Path("folder"), Path("link-to-folder"));
  fs::create_symlink(Path("missing"), Path("link-to-nothing"));
  struct Case {
    fs::path input;
    const char* reason;  // nullptr: passes
  };
  const Case cases[] = {
      {Path("plain"), nullptr},
      {Path("missing"), "File not found"},
      {Path("link-to-nothing"), "File not found"},
      {Path("missing") / "inside", "File not found"},
      {Path("folder"), "это папка, а не обычный файл"},
      {Path("link-to-folder"), "это папка, а не обычный файл"},
      {Path("pipe"), "это канал, а не обычный файл"},
      {"/dev/null", "это устройство, а не обычный файл"},
  };
  for (const Case& c : cases) {
    try {
      CheckInputKind(c.input);
      EXPECT_EQ(c.reason, nullptr) << c.input << " passed";
    } catch (const CipherFailure& failure) {
      EXPECT_EQ(failure.side, CipherFailure::Side::kInput);
      EXPECT_EQ(failure.path, c.input);
      EXPECT_STREQ(failure.what(), c.reason ? c.reason : "(passes)") << c.input;
    }
  }
}

TEST_F(FileCipherTest, FailuresNameTheFileAndTouchNothing) {
  WriteBytes(Path("in"), "contents");
  WriteBytes(Path("kept"), "kept contents");
  fs::create_directory(Path("folder"));
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0600), 0);
  // A pipe without a writer must not hold the run: a wait for one is cut short by the
  // alarm and then ends in the wrong message.
  struct sigaction wake {};
  wake.sa_handler = [](int) {};
  struct sigaction old_alarm;
  sigaction(SIGALRM, &wake, &old_alarm);
  struct Case {
    fs::path input;
    fs::path output;
    CipherFailure::Side side;
    const char* reason;
  };
  const Case cases[] = {
      {Path("missing"), Path("kept"), CipherFailure::Side::kInput, "File not found"},
      {Path("folder"), Path("kept"), CipherFailure::Side::kInput, "это папка, а не обычный файл"},
      {Path("in"), Path("no-such-folder") / "out", CipherFailure::Side::kOutput, "File not found"},
      {Path("in"), Path("folder"), CipherFailure::Side::kOutput, "File access denied"},
      {Path("pipe"), Path("kept"), CipherFailure::Side::kInput, "это канал, а не обычный файл"},
      {Path("in"), Path("pipe"), CipherFailure::Side::kOutput, "File access denied"},
      {"/dev/zero", Path("kept"), CipherFailure::Side::kInput, "это устройство, а не обычный файл"},
      {Path("in"), "/dev/null", CipherFailure::Side::kOutput, "File access denied"},
  };
  for (const Case& c : cases) {
    try {
      alarm(2);
      CipherFile(c.input, c.output, "k");
      ADD_FAILURE() << c.input << " -> " << c.output << " did not fail";
    } catch (const CipherFailure& failure) {
      EXPECT_EQ(failure.side, c.side) << c.input;
      EXPECT_EQ(failure.path, c.side == CipherFailure::Side::kInput ? c.input : c.output);
      EXPECT_STREQ(failure.what(), c.reason) << c.input << " -> " << c.output;
    }
  }
  alarm(0);
  sigaction(SIGALRM, &old_alarm, nullptr);
  EXPECT_EQ(ReadBytes(Path("kept")), "kept contents");
  EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "in", "kept", "pipe"}));
}

// As a writer would find it, a read-only file is refused even though its folder would
// allow putting another file in its place: for this process (root too, who passes every
// access check) and for an ordinary user.
TEST_F(FileCipherTest, ReadOnlyTargetIsNotReplaced) {
  WriteBytes(Path("in"), "contents");
  WriteBytes(Path("locked"), "locked contents");
  fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  fs::permissions(dir_, fs::perms::all);
  try {
    CipherFile(Path("in"), Path("locked"), "k");
    ADD_FAILURE() << "a read-only file was replaced";
  } catch (const CipherFailure& failure) {
    EXPECT_EQ(failure.side, CipherFailure::Side::kOutput);
    EXPECT_STREQ(failure.what(), "File access denied");
  }
  EXPECT_EQ(ReadBytes(Path("locked")), "locked contents");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    try {
      CipherFile(Path("in"), Path("locked"), "k");
    } catch (const CipherFailure& failure) {
      _exit(failure.side == CipherFailure::Side::kOutput && std::string(failure.what()) == "File access denied" ? 0
                                                                                                                : 1);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadBytes(Path("locked")), "locked contents");
  EXPECT_EQ(Names(), (std::vector<std::string>{"in", "locked"}));
}

// A write that fails part-way (the file size limit makes the kernel refuse it).
TEST_F(FileCipherTest, WriteFaultPartWayLeavesTheOriginal) {
  const std::string data = RandomBytes(kSeveralBlocks, 5);
  WriteBytes(Path("file"), data);

  const auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string reason;
  int blocks_written = 0;
  try {
    CipherFile(Path("file"), Path("file"), "k", [&](uint64_t, uint64_t) { return ++blocks_written > 0; });
  } catch (const CipherFailure& failure) {
    reason = failure.what();
  }
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);

  EXPECT_EQ(reason, "Файл превысил допустимый размер");  // EFBIG, as the program reports it
  EXPECT_GE(blocks_written, 1);
  EXPECT_EQ(ReadBytes(Path("file")), data);
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

// The process killed part-way through the write: the original stays as it was.
TEST_F(FileCipherTest, CrashPartWayLeavesTheOriginal) {
  const std::string data = RandomBytes(kSeveralBlocks, 6);
  WriteBytes(Path("file"), data);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGXFSZ, SIG_DFL);
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      CipherFile(Path("file"), Path("file"), "k");
    } catch (...) {
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(ReadBytes(Path("file")), data);
  // Nor is the part written left behind.
  EXPECT_EQ(Names(), std::vector<std::string>{"file"});
}

// Another program writes to the input while it is enciphered: what was read mixes two
// versions, and writing it over the input would also undo that program's write.
TEST_F(FileCipherTest, InputWrittenMeanwhileIsRefused) {
  const std::string data = RandomBytes(kSeveralBlocks, 8);
  struct Case {
    const char* output;
    const char* change;
    bool append;
    bool time_put_back;  // as a program that hides its write does
  };
  for (const Case c : {Case{"file", "XXXX", false, false}, Case{"file", "tail", true, false},
                       Case{"out", "XXXX", false, false}, Case{"out", "XXXX", false, true}}) {
    WriteBytes(Path("file"), data);
    // Written long before, as the clock that stamps writes may not have moved on since.
    fs::last_write_time(Path("file"), fs::last_write_time(Path("file")) - std::chrono::hours(1));
    WaitPastLastChange(Path("file"));
    const auto write_meanwhile = [&](uint64_t done, uint64_t) {
      if (done == (1 << 20) && c.time_put_back) {
        WriteKeepingTheTime(Path("file"), c.change);
      } else if (done == (1 << 20)) {
        std::fstream file(Path("file"), std::ios::binary | std::ios::in | std::ios::out);
        if (c.append) file.seekp(0, std::ios::end);
        file << c.change;
      }
      return true;
    };
    try {
      CipherFile(Path("file"), Path(c.output), "k", write_meanwhile);
      ADD_FAILURE() << c.output << " " << c.change << ": written";
    } catch (const CipherFailure& failure) {
      EXPECT_EQ(failure.side, CipherFailure::Side::kInput);
      EXPECT_STREQ(failure.what(), "файл изменён другой программой во время чтения");
    }
    const std::string changed = c.append ? data + c.change : c.change + data.substr(4);
    EXPECT_TRUE(ReadBytes(Path("file")) == changed) << c.output << " " << c.change;
    EXPECT_EQ(Names(), std::vector<std::string>{"file"}) << c.output << " " << c.change;
  }
}

// Enciphered in place while another program puts a new version under the input's name
// (writes a copy and renames it over), removes it, or writes to it and puts its time back:
// all this after the last byte was read, right before the result would take the name. The
// result must not undo that: nothing is written. Saved elsewhere, the result of what was
// read is written.
TEST_F(FileCipherTest, InputReplacedBeforeTheResultTakesItsPlace) {
  const std::string data = RandomBytes(kSeveralBlocks, 9);
  struct Case {
    const char* what;
    const char* output;
    std::function<void()> change;
    std::vector<std::string> names;
    std::optional<std::string> left;  // what the input's name holds at the end
  };
  const Case cases[] = {
      {"safe save",
       "file",
       [&] {
         WriteBytes(Path("file.tmp"), "new version");
         fs::rename(Path("file.tmp"), Path("file"));
       },
       {"file"},
       "new version"},
      {"removed", "file", [&] { fs::remove(Path("file")); }, {}, std::nullopt},
      {"time put back", "file", [&] { WriteKeepingTheTime(Path("file"), "XXXX"); }, {"file"}, "XXXX" + data.substr(4)},
      {"saved elsewhere",
       "out",
       [&] {
         WriteBytes(Path("file.tmp"), "new version");
         fs::rename(Path("file.tmp"), Path("file"));
       },
       {"file", "out"},
       "new version"},
  };
  for (const Case& c : cases) {
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    WriteBytes(Path("file"), data);
    WaitPastLastChange(Path("file"));
    SetBeforeReplaceForTesting(c.change);
    const bool in_place = std::string(c.output) == "file";
    try {
      EXPECT_EQ(CipherFile(Path("file"), Path(c.output), "k"), CipherOutcome::kWritten) << c.what;
      EXPECT_FALSE(in_place) << c.what << ": written over the new version";
    } catch (const CipherFailure& failure) {
      EXPECT_TRUE(in_place) << c.what << ": " << failure.what();
      EXPECT_EQ(failure.side, CipherFailure::Side::kInput) << c.what;
      EXPECT_EQ(failure.path, Path("file")) << c.what;
      EXPECT_STREQ(failure.what(), "файл изменён другой программой во время чтения") << c.what;
    }
    SetBeforeReplaceForTesting({});
    EXPECT_EQ(Names(), c.names) << c.what;
    if (c.left) {
      EXPECT_TRUE(ReadBytes(Path("file")) == *c.left) << c.what;
    }
    if (!in_place) {
      EXPECT_TRUE(ReadBytes(Path(c.output)) == Enciphered(data, "k")) << c.what;
    }
  }
}

// Saved under another name while another program puts a file there during the run: it
// creates the name that was free, writes the file there in place, or renames a new one
// over it. That program's file stays, and the message says why nothing was written.
TEST_F(FileCipherTest, AnOutputNameTakenDuringTheRunIsNotReplaced) {
  const std::string data = RandomBytes(kSeveralBlocks, 5);
  struct Case {
    const char* what;
    std::optional<std::string> before;  // the output's contents when the run begins
    std::function<void()> change;
    std::string left;
  };
  const Case cases[] = {
      {"created", std::nullopt, [&] { WriteBytes(Path("out"), "theirs"); }, "theirs"},
      {"written in place", "old output", [&] { WriteKeepingTheTime(Path("out"), "THEIRS"); }, "THEIRStput"},
      {"renamed over", "old output",
       [&] {
         WriteBytes(Path("out.tmp"), "theirs");
         fs::rename(Path("out.tmp"), Path("out"));
       },
       "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove(entry.path());
    WriteBytes(Path("in"), data);
    if (c.before) {
      WriteBytes(Path("out"), *c.before);
      WaitPastLastChange(Path("out"));
    }
    SetBeforeReplaceForTesting(c.change);
    try {
      CipherFile(Path("in"), Path("out"), "k");
      ADD_FAILURE() << "written over the other program's file";
    } catch (const CipherFailure& failure) {
      EXPECT_EQ(failure.side, CipherFailure::Side::kOutput);
      EXPECT_EQ(failure.path, Path("out"));
      EXPECT_STREQ(failure.what(), kOutputTakenMeanwhile);
    }
    SetBeforeReplaceForTesting({});
    EXPECT_EQ(ReadBytes(Path("out")), c.left);
    EXPECT_EQ(Names(), (std::vector<std::string>{"in", "out"}));
  }
}

// The output's folder swapped during the run for a link (to another folder, or to
// itself moved), for another folder or for a file: the result goes nowhere.
TEST_F(FileCipherTest, AnOutputFolderSwappedDuringTheRunGetsNothing) {
  const fs::path sub = Path("sub"), moved = Path("moved"), decoy = Path("decoy");
  struct Case {
    const char* what;
    std::function<void()> swap;
  };
  const Case cases[] = {
      {"a link to another folder",
       [&] {
         fs::rename(sub, moved);
         fs::create_directory_symlink(decoy, sub);
       }},
      {"a link to itself, moved",
       [&] {
         fs::rename(sub, moved);
         fs::create_directory_symlink(moved, sub);
       }},
      {"another folder",
       [&] {
         fs::rename(sub, moved);
         fs::create_directory(sub);
       }},
      {"a file",
       [&] {
         fs::rename(sub, moved);
         WriteBytes(sub, "file");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path());
    WriteBytes(Path("in"), "secret");
    fs::create_directories(sub);
    fs::create_directories(decoy);
    SetBeforeReplaceForTesting(c.swap);
    EXPECT_THROW(CipherFile(Path("in"), sub / "out", "k"), CipherFailure);
    SetBeforeReplaceForTesting({});
    EXPECT_TRUE(fs::is_empty(decoy));
    EXPECT_TRUE(fs::is_empty(moved));
    if (fs::is_directory(sub)) {
      EXPECT_TRUE(fs::is_empty(sub));
    }
  }
}

TEST_F(FileCipherTest, CancelLeavesTheTargetAsItWas) {
  WriteBytes(Path("in"), RandomBytes(kSeveralBlocks, 7));
  WriteBytes(Path("out"), "previous");
  uint64_t last_total = 0;
  const auto cancel_after_first_block = [&](uint64_t, uint64_t total) {
    last_total = total;
    return false;
  };
  EXPECT_EQ(CipherFile(Path("in"), Path("out"), "k", cancel_after_first_block), CipherOutcome::kCancelled);
  EXPECT_EQ(last_total, kSeveralBlocks);
  EXPECT_EQ(ReadBytes(Path("out")), "previous");
  EXPECT_EQ(Names(), (std::vector<std::string>{"in", "out"}));
}

}  // namespace
}  // namespace kit::filecipher
