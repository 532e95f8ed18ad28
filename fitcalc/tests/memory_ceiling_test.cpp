/*
 * Checks how the search's memory ceiling is derived from the known limits, and how the cgroup room
 * is read from a process's cgroup lines, a mount table and a file reader. The tests supply these
 * inputs as texts and an in-memory map, so no real cgroup is touched. The last test alone lowers
 * the process's own address-space limit and reads it back.
 */
#include "fitcalc/memory_ceiling.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <map>

namespace kit::fitcalc {
namespace {

// One gibibyte. The cases below are written in these units.
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(SearchMemoryCeiling, HalfOfTheTightestRoom) {
  // MemoryLimits is filled in order: physical, address-space limit, address space used, then
  // cgroup room. An empty optional leaves a limit unknown.
  struct Case {
    const char* what;
    MemoryLimits limits;
    uint64_t ceiling;
  };
  // Each ceiling is half the smallest room. For example, a limit of 2.5 GiB with 0.5 GiB mapped
  // leaves 2 GiB, so the ceiling is 1 GiB. Mapping past the limit gives 0. A physical size of 0
  // counts as unknown and gives no ceiling at all.
  const Case cases[] = {
      {"physical memory alone", {16 * kGiB, {}, 1 * kGiB, {}}, 8 * kGiB},
      {"address-space limit less what is mapped", {16 * kGiB, 5 * kGiB / 2, kGiB / 2, {}}, 1 * kGiB},
      {"mapped beyond the address-space limit", {16 * kGiB, 2 * kGiB, 3 * kGiB, {}}, 0},
      {"cgroup room", {16 * kGiB, {}, 0, 3 * kGiB}, 3 * kGiB / 2},
      {"physical memory tighter than the limits", {2 * kGiB, 100 * kGiB, 0, 100 * kGiB}, 1 * kGiB},
      {"nothing known", {0, {}, 0, {}}, UINT64_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(SearchMemoryCeiling(c.limits), c.ceiling) << c.what;
}

// A file system of a few texts.
FileReader Files(std::map<std::string, std::string> files) {
  // The map is moved into the lambda, so the reader owns it. A path not in the map reads as an
  // unreadable file (nullopt).
  return [files = std::move(files)](const std::string& path) -> std::optional<std::string> {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

const char* const kUnifiedMounts =
    "25 30 0:22 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n"
    "30 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";

// The cgroup 'app' has no limit of its own. Its parent allows 5000 and has 3000 in use, so the
// room is 2000.
TEST(CgroupRoom, UnifiedHierarchyTakesTheTightestAncestor) {
  const auto read = Files({
      {"/sys/fs/cgroup/user.slice/app/memory.max", "max\n"},
      {"/sys/fs/cgroup/user.slice/app/memory.current", "1000\n"},
      {"/sys/fs/cgroup/user.slice/memory.max", "5000\n"},
      {"/sys/fs/cgroup/user.slice/memory.current", "3000\n"},
  });
  EXPECT_EQ(CgroupRoom("0::/user.slice/app\n", kUnifiedMounts, read), 2000u);
  // A cgroup over its limit leaves no room.
  EXPECT_EQ(CgroupRoom("0::/user.slice/app\n", kUnifiedMounts,
                       Files({{"/sys/fs/cgroup/user.slice/app/memory.max", "100\n"},
                              {"/sys/fs/cgroup/user.slice/app/memory.current", "200\n"}})),
            0u);
  // No limit anywhere, or no cgroup file system mounted.
  EXPECT_EQ(CgroupRoom("0::/user.slice/app\n", kUnifiedMounts,
                       Files({{"/sys/fs/cgroup/user.slice/app/memory.max", "max\n"},
                              {"/sys/fs/cgroup/user.slice/app/memory.current", "1000\n"}})),
            std::nullopt);
  // The mount table has no cgroup2 line here, so there is nothing to read.
  EXPECT_EQ(CgroupRoom("0::/user.slice/app\n", "30 1 8:1 / / rw - ext4 /dev/sda1 rw\n", read), std::nullopt);
}

TEST(CgroupRoom, NamespacedMountShowsTheCgroupAtItsPoint) {
  // Inside a cgroup namespace the process's cgroup is the mounted root itself.
  const auto read = Files({{"/sys/fs/cgroup/memory.max", "4096\n"}, {"/sys/fs/cgroup/memory.current", "1024\n"}});
  // The path '/' maps to the mount point itself, so the room is 4096 − 1024 = 3072.
  EXPECT_EQ(CgroupRoom("0::/\n", kUnifiedMounts, read), 3072u);
  // A mount of a part of the tree: the path below the mount's root is followed.
  EXPECT_EQ(
      CgroupRoom("0::/box/inner\n", "25 30 0:22 /box /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
                 Files({{"/sys/fs/cgroup/inner/memory.max", "10\n"}, {"/sys/fs/cgroup/inner/memory.current", "4\n"}})),
      6u);
}

// The memory controller's line (4:memory:) picks the v1 hierarchy mounted at
// /sys/fs/cgroup/memory. The path may contain a blank.
TEST(CgroupRoom, VersionOneMemoryHierarchy) {
  const char* const cgroups = "5:cpu,cpuacct:/\n4:memory:/jobs/job 1\n0::/\n";
  const char* const mounts =
      "31 22 0:28 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "32 31 0:29 / /sys/fs/cgroup/cpu,cpuacct rw,relatime - cgroup cgroup rw,cpu,cpuacct\n"
      "35 31 0:32 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";
  const auto read = Files({
      {"/sys/fs/cgroup/memory/jobs/job 1/memory.limit_in_bytes", "2147483648\n"},
      {"/sys/fs/cgroup/memory/jobs/job 1/memory.usage_in_bytes", "1073741824\n"},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
      {"/sys/fs/cgroup/memory/memory.usage_in_bytes", "5000000000\n"},
  });
  // The job has 2 GiB − 1 GiB left. The root's near-unbounded limit leaves far more, so the job's
  // 1 GiB is the room.
  EXPECT_EQ(CgroupRoom(cgroups, mounts, read), 1073741824u);
}

TEST(CurrentMemoryLimits, SeesTheAddressSpaceLimit) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  const MemoryLimits before = CurrentMemoryLimits();
  EXPECT_GT(before.physical, 0u);
  EXPECT_GT(before.address_space_used, 0u);

  // The limit is set 4 GiB above what is mapped now, and restored before any expectation, so a
  // failed check never leaves the process limited. The room is then at most 4 GiB, giving a
  // ceiling of at most 2 GiB. It stays above 1 GiB as long as less than 2 GiB is mapped between
  // the two calls.
  rlimit lowered = saved;
  lowered.rlim_cur = before.address_space_used + 4 * kGiB;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  const MemoryLimits limited = CurrentMemoryLimits();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(limited.address_space_limit, lowered.rlim_cur);
  EXPECT_LE(SearchMemoryCeiling(limited), 2 * kGiB);
  EXPECT_GT(SearchMemoryCeiling(limited), 1 * kGiB);
}

}  // namespace
}  // namespace kit::fitcalc
