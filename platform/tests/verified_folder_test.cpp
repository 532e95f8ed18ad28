/*
 * Tests StampFolder, VerifiedFolder::Open and ReplaceEntry. Each test runs once for each value of
 * the bool parameter, which picks walking the path by component or in one call. A folder is
 * stamped, the disk is then changed, and Open must give the errno each case lists. For
 * ReplaceEntry, the hook set with SetBeforeReplaceEntryForTesting calls RunSwap, which runs
 * whatever swap_now holds, so a change lands at a fixed point between the last look and the swap.
 * TearDown resets the walk mode, the hook and swap_now before deleting the folder, so no test's
 * setting reaches the next.
 */
#include "platform/verified_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/tests/file_bytes.hpp"

namespace kit {
namespace {

namespace fs = std::filesystem;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;

// Holds the change a case makes at the hook; RunSwap forwards to it and does nothing while it is
// empty, so the hook can stay set when a case has no swap.
std::function<void()> swap_now;
void RunSwap() {
  if (swap_now) swap_now();
}

class VerifiedFolderTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the made folder's path.
    char pattern[] = "/tmp/verified-folder-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    SetWalkByComponentForTesting(GetParam());
  }
  void TearDown() override {
    SetWalkByComponentForTesting(false);
    SetBeforeReplaceEntryForTesting(nullptr);
    swap_now = nullptr;
    fs::remove_all(root_);
  }

  std::string root_;
};

INSTANTIATE_TEST_SUITE_P(Walks, VerifiedFolderTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "ByComponent" : "InOneCall"; });

// Each step of the path changed after the stamp: a link, a file, another folder, nothing.
TEST_P(VerifiedFolderTest, OpensOnlyTheFolderStampedReachedWithoutLinks) {
  struct Case {
    const char* what;
    std::function<void(const std::string& root)> change;
    int error;
  };
  // Error 0 means the open must succeed. A link at any step gives ELOOP, even one leading back to
  // the stamped folder. A file gives ENOTDIR, a new folder at the same path ESTALE, and a missing
  // step ENOENT.
  const Case cases[] = {
      {"untouched", [](const std::string&) {}, 0},
      {"first folder now a link to itself moved",
       [](const std::string& r) {
         fs::rename(r + "/a", r + "/a.old");
         fs::create_directory_symlink(r + "/a.old", r + "/a");
       },
       ELOOP},
      {"middle folder now a link elsewhere",
       [](const std::string& r) {
         fs::rename(r + "/a/b", r + "/a/b.old");
         fs::create_directories(r + "/evil/c");
         fs::create_directory_symlink(r + "/evil", r + "/a/b");
       },
       ELOOP},
      {"middle folder now a file",
       [](const std::string& r) {
         fs::rename(r + "/a/b", r + "/a/b.old");
         WriteBytes(r + "/a/b", "x");
       },
       ENOTDIR},
      {"last folder now another folder",
       [](const std::string& r) {
         fs::rename(r + "/a/b/c", r + "/a/b/c.old");
         fs::create_directory(r + "/a/b/c");
       },
       ESTALE},
      {"last folder now a link to itself moved",
       [](const std::string& r) {
         fs::rename(r + "/a/b/c", r + "/a/b/c.old");
         fs::create_directory_symlink("c.old", r + "/a/b/c");
       },
       ELOOP},
      {"first folder gone", [](const std::string& r) { fs::rename(r + "/a", r + "/gone"); }, ENOENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each change leaves the tree altered, so it is rebuilt for every case.
    fs::remove_all(root_);
    fs::create_directories(root_ + "/a/b/c");
    // The user's path goes through a link: it is followed when stamped, not later.
    fs::create_directory_symlink(root_ + "/a", root_ + "/via");
    const std::optional<FolderStamp> stamp = StampFolder(root_ + "/via/b/c");
    ASSERT_TRUE(stamp);
    // The stamp keeps the path with the link resolved: /via/b/c becomes /a/b/c.
    EXPECT_EQ(stamp->path, root_ + "/a/b/c");
    c.change(root_);
    VerifiedFolder folder;
    // The message is built only on failure, and it opens again to spell the error.
    EXPECT_EQ(folder.Open(*stamp), c.error) << std::strerror(folder.Open(*stamp));
    EXPECT_EQ(folder.fd() >= 0, c.error == 0);
  }
}

TEST_P(VerifiedFolderTest, ANewNameIsNeverPutOverAnEntryThatTookItMeanwhile) {
  WriteBytes(root_ + "/temp", "new");
  VerifiedFolder folder;
  ASSERT_EQ(folder.Open(*StampFolder(root_)), 0);
  // The swap creates name between the last look and the rename, so a name that was free when
  // looked at is taken by the time of the swap.
  swap_now = [&] { WriteBytes(root_ + "/name", "other program's"); };
  SetBeforeReplaceEntryForTesting(RunSwap);
  // std::nullopt asks that name not exist; ESTALE leaves both files as they were.
  EXPECT_EQ(folder.ReplaceEntry("temp", "name", std::nullopt), ESTALE);
  EXPECT_EQ(ReadBytes(root_ + "/name"), "other program's");
  EXPECT_EQ(ReadBytes(root_ + "/temp"), "new");

  swap_now = nullptr;
  // The same opened folder still works once the name is free and nothing races.
  EXPECT_EQ(folder.ReplaceEntry("temp", "free", std::nullopt), 0);
  EXPECT_EQ(ReadBytes(root_ + "/free"), "new");
}

TEST_P(VerifiedFolderTest, AFileIsReplacedOnlyWhileItIsTheOneStamped) {
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> before_look;  // between stamp and the last look
    std::function<void(const std::string& name)> at_swap;      // between the last look and the swap
    bool replaced;
  };
  // OLD has as many bytes as old and the times are put back, so size and modification time match
  // the stamp; the case still expects ESTALE.
  const auto rewrite_keeping_time = [](const std::string& name) {
    struct stat st;
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    WriteBytes(name, "OLD");
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
  };
  const auto replace_by_other = [](const std::string& name) {
    WriteBytes(name + ".other", "other");
    fs::rename(name + ".other", name);
  };
  const Case cases[] = {
      {"untouched", nullptr, nullptr, true},
      {"rewritten in place with its time put back", rewrite_keeping_time, nullptr, false},
      {"another file renamed over it", replace_by_other, nullptr, false},
      {"removed", [](const std::string& name) { fs::remove(name); }, nullptr, false},
      {"another file renamed over it at the last moment", nullptr, replace_by_other, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = root_ + "/name";
    fs::remove(name);
    WriteBytes(name, "old");
    WriteBytes(root_ + "/temp", "new");
    struct stat st;
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    const FileStamp expected = StampFromStat(st);
    VerifiedFolder folder;
    ASSERT_EQ(folder.Open(*StampFolder(root_)), 0);
    if (c.before_look) c.before_look(name);
    // at_swap runs from the hook, after ReplaceEntry's last look; before_look ran earlier, before
    // ReplaceEntry was called.
    swap_now = c.at_swap ? std::function<void()>([&] { c.at_swap(name); }) : nullptr;
    SetBeforeReplaceEntryForTesting(RunSwap);
    const int error = folder.ReplaceEntry("temp", "name", expected);
    EXPECT_EQ(error, c.replaced ? 0 : ESTALE);
    if (c.replaced) {
      EXPECT_EQ(ReadBytes(name), "new");
      EXPECT_FALSE(fs::exists(root_ + "/temp"));
    } else {
      // A refused replace leaves name absent or holding anything but the new text. temp stays and
      // is removed here so the next case starts clean.
      EXPECT_NE(fs::exists(name) ? ReadBytes(name) : "", "new");
      EXPECT_EQ(ReadBytes(root_ + "/temp"), "new");
      fs::remove(root_ + "/temp");
    }
  }
}

}  // namespace
}  // namespace kit
