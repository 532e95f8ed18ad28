/*
 * Tests the keep rules, which check all but one copy of each partner group by folder, modification
 * time or path length, and tests how row times are read. Each case builds a RowStore with Add,
 * applies a rule, and compares the check flags with an expected pattern and with the KeepOutcome
 * counts. Checks draws those flags as x for checked and . for unchecked. A randomized test checks
 * the invariant all rules share, and a POSIX-only fixture reads real times from disk.
 */
#include "dupfinder/rows/keep_rules.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <map>
#include <random>

#include "dupfinder/rows/partner_groups.hpp"
#include "dupfinder/tests/fake_kind.hpp"
#include "dupfinder/tests/temp_tree_test.hpp"

namespace kit::dup {
namespace {

using testing::FakeKind;

// Appends a row `folder`/`name` in the partner group `crc` (0: no CRC cell).
Row& Add(RowStore& store, const std::string& folder, const std::string& name, uint32_t crc, bool checked = false) {
  Row row;
  row.folder = store.texts.Add(folder);
  row.name = store.texts.Add(name);
  // Every row gets the same size and a zero digest, so rows are partners exactly when their CRCs
  // match.
  row.size = 10;
  row.has_crc = crc != 0;
  row.crc = crc;
  row.checked = checked;
  return store.rows.emplace_back(row);
}

std::string Checks(const RowStore& store) {
  std::string checks;
  for (const Row& row : store.rows) checks += row.checked ? 'x' : '.';
  return checks;
}

TEST(KeepRules, InFolderKeepsEveryCopyThereOrBelow) {
  RowStore store;
  Add(store, "/x/keep", "a1", 1);
  Add(store, "/y", "a2", 1);
  Add(store, "/x/keep/sub", "a3", 1);
  Add(store, "/x/keep2", "a4", 1);  // shares the folder's text but is not in it
  Add(store, "/y", "b1", 2, true);  // a group with no copy there: left unchecked
  Add(store, "/z", "b2", 2, true);
  Add(store, "/x/keep", "c1", 3);  // every copy there: none checked
  Add(store, "/x/keep", "c2", 3);
  Add(store, "/x/keep", "alone", 4, true);
  Add(store, "/y", "nocrc", 0, true);

  // For "/x/keep": in group 1, a1 and a3 are kept and a2 and a4 checked; group 3 lies wholly there
  // and keeps both copies; b1 and b2, checked beforehand, end unchecked. Groups 1 and 3 give the
  // count of 2, and "/" holds all three groups.
  const struct {
    std::string folder;
    std::string checks;
    size_t groups;
  } cases[] = {
      {"/x/keep", ".x.x......", 2}, {"/x/keep/", ".x.x......", 2}, {"/x/keep/sub", "xx.x......", 1},
      {"/y", "x.xx.x....", 2},      {"/", "..........", 3},        {"/nowhere", "..........", 0},
      {"", "..........", 0},  // the empty folder of a bare name holds nothing else
  };
  // The same store is reused, so the expectations assume each call overwrites the checks left by
  // the case before.
  for (const auto& c : cases) {
    const KeepOutcome outcome = KeepInFolders(store, {c.folder});
    EXPECT_EQ(Checks(store), c.checks) << c.folder;
    EXPECT_EQ(outcome.groups, c.groups) << c.folder;
    EXPECT_EQ(outcome.rows_checked, static_cast<size_t>(std::count(c.checks.begin(), c.checks.end(), 'x')));
  }
}

TEST(KeepRules, InFoldersOfTheSelectedRows) {
  RowStore store;
  Add(store, "/a", "p1", 1);
  Add(store, "/b", "p2", 1);
  Add(store, "/c", "p3", 1);
  Add(store, "/a/deep", "q1", 2);
  Add(store, "/c", "q2", 2);
  Add(store, "/b", "r1", 3, true);
  Add(store, "/c", "r2", 3);
  // Rows 0 and 1 give the folders /a and /b: p1, p2, q1 (under /a) and r1 are kept, so p3, q2 and
  // r2 are checked.
  KeepOutcome outcome = KeepInFoldersOf(store, {0, 1});  // /a and /b
  EXPECT_EQ(Checks(store), "..x.x.x");
  EXPECT_EQ(outcome.groups, 3u);

  store.rows[0].checked = true;
  // An empty selection leaves even the check set by hand on row 0 in place.
  outcome = KeepInFoldersOf(store, {});  // nothing selected: nothing changes
  EXPECT_EQ(Checks(store), "x.x.x.x");
  EXPECT_EQ(outcome.groups, 0u);
}

TEST(KeepRules, ByTimeKeepsOldestOrNewestAndTheLastOfATie) {
  RowStore store;
  Add(store, "/d", "a1", 1);
  Add(store, "/d", "a2", 1);
  Add(store, "/d", "a3", 1);
  Add(store, "/d", "a4", 1);
  Add(store, "/d", "b1", 2);  // unreadable copies are neither kept nor checked
  Add(store, "/d", "b2", 2);
  Add(store, "/d", "b3", 2);
  Add(store, "/d", "c1", 3, true);  // no time known at all: nothing checked
  Add(store, "/d", "c2", 3, true);
  // Oldest: group 1 has 5 at a1 and a3, and the tie keeps the later a3; group 2 keeps b3 at 3,
  // checks b2 and leaves the timeless b1 unchecked; group 3 has no time at all and is cleared.
  // Newest keeps a4 (9, tied with a2) and b2 (7).
  const std::vector<std::optional<ModTime>> times = {
      5, 9, 5, 9, std::nullopt, 7, 3, std::nullopt, std::nullopt,
  };
  KeepOutcome outcome = KeepByTime(store, KeepAge::kOldest, times);
  EXPECT_EQ(Checks(store), "xx.x.x...");
  EXPECT_EQ(outcome.groups, 2u);
  EXPECT_EQ(outcome.rows_without_time, 3u);
  outcome = KeepByTime(store, KeepAge::kNewest, times);
  EXPECT_EQ(Checks(store), "xxx...x..");
  EXPECT_EQ(outcome.rows_checked, 4u);
}

TEST(KeepRules, RowTimesComeFromTheKindsFilesAndOnlyForPartners) {
  RowStore store;
  Add(store, "/d", "folder", 1);
  Add(store, "/d", "single", 1);
  Add(store, "/d", "gone", 1);     // its files cannot be collected
  Add(store, "/d", "partial", 1);  // one of its files has no time
  Add(store, "/d", "empty", 1);    // no files: nothing to date it by
  Add(store, "/d", "lonely", 2);   // no partner: never read
  FakeKind kind;
  kind.files = {{"/d/folder", {"/f/old", "/f/new", "/f/mid"}},
                {"/d/single", {"/f/mid"}},
                {"/d/partial", {"/f/old", "/f/none"}},
                {"/d/empty", {}},
                {"/d/lonely", {"/f/old"}}};
  // Expected: the folder row takes its newest file, 30; partial, which has one undated file, gets
  // no time, and neither do gone, empty or lonely.
  const std::map<std::string, ModTime> disk = {{"/f/old", 10}, {"/f/mid", 20}, {"/f/new", 30}};
  std::vector<std::string> read;
  const ModTimeReader reader = [&](const std::string& path) -> std::optional<ModTime> {
    read.push_back(path);
    const auto it = disk.find(path);
    return it == disk.end() ? std::nullopt : std::optional<ModTime>(it->second);
  };
  ScanCursor cursor("/");
  const auto times = ReadRowTimes(store, kind, cursor, reader);
  EXPECT_EQ(times,
            (std::vector<std::optional<ModTime>>{30, 20, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  // /f/old is read for the folder and partial rows only.
  EXPECT_EQ(std::count(read.begin(), read.end(), "/f/old"), 2);  // the lonely row's file is not read

  int asked = 0;
  // The stop check answers false once and then true: the first row's time is still read, the
  // second's is not.
  const auto stopped = ReadRowTimes(store, kind, cursor, reader, [&] { return ++asked > 1; });
  EXPECT_EQ(stopped[0], 30);
  EXPECT_FALSE(stopped[1]);
}

TEST(KeepRules, ShortestPathCountsCharactersNotBytes) {
  RowStore store;
  Add(store, "/d", "abcd", 1);
  Add(store, "/d", "яяя", 1);  // six bytes, three characters
  Add(store, "/dd", "abcd", 1);
  Add(store, "/d", "xy", 2);
  Add(store, "/d", "zw", 2);  // a tie: the last stays
  // Paths: /d/abcd has 7 characters, /d/яяя 6 (9 bytes) and /dd/abcd 8, so the second stays; /d/xy
  // and /d/zw tie at 5 and the later one stays.
  const KeepOutcome outcome = KeepShortestPath(store);
  EXPECT_EQ(Checks(store), "x.xx.");
  EXPECT_EQ(outcome.groups, 2u);
}

// Whatever the rows, times and folder, every rule leaves one copy of each group
// unchecked and rows without partners unchecked.
TEST(KeepRules, NoGroupLosesEveryCopy) {
  // A fixed seed makes the 200 rounds the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    RowStore store;
    std::vector<std::optional<ModTime>> times;
    const int rows = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < rows; ++i) {
      Add(store, "/f" + std::to_string(random() % 3), "n" + std::to_string(random() % 4),
          static_cast<uint32_t>(random() % 4), random() % 2);
      times.push_back(random() % 4 ? std::optional<ModTime>(random() % 3) : std::nullopt);
    }
    // The rules run one after another on the same store, so each starts from the checks the one
    // before left.
    for (int rule = 0; rule < 4; ++rule) {
      if (rule == 0) KeepInFoldersOf(store, {random() % store.rows.size()});
      if (rule == 1) KeepByTime(store, KeepAge::kOldest, times);
      if (rule == 2) KeepByTime(store, KeepAge::kNewest, times);
      if (rule == 3) KeepShortestPath(store);
      const PartnerGroups groups = GroupPartners(store.rows);
      std::vector<char> unchecked(groups.count, 0);
      for (size_t i = 0; i < store.rows.size(); ++i) {
        EXPECT_TRUE(groups.Duplicated(i) || !store.rows[i].checked);
        // A group counts as keeping a copy once any of its rows is unchecked.
        if (groups.Duplicated(i) && !store.rows[i].checked) unchecked[groups.id_of[i]] = 1;
      }
      for (size_t i = 0; i < store.rows.size(); ++i) {
        EXPECT_TRUE(!groups.Duplicated(i) || unchecked[groups.id_of[i]]) << "rule " << rule << " round " << round;
      }
    }
  }
}

#ifndef _WIN32  // times set and links made the POSIX way
class ModTimeOnDisk : public testing::TempTreeTest {
 protected:
  ModTimeOnDisk() : TempTreeTest("kit-keep-rules-") {}
};

TEST_F(ModTimeOnDisk, ReadsNanosecondsAndFollowsLinks) {
  Write("f", "x");
  const std::string file = (root_ / "f").string();
  // UTIME_OMIT leaves the access time alone; the modification time becomes 1,600,000,000 s plus
  // 123,456,789 ns, which ReadModTime reports as one nanosecond count.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  std::filesystem::create_symlink(file, root_ / "link");
  EXPECT_EQ(ReadModTime(file), 1'600'000'000'123'456'789);
  EXPECT_EQ(ReadModTime((root_ / "link").string()), 1'600'000'000'123'456'789);
  EXPECT_FALSE(ReadModTime((root_ / "missing").string()));
}
#endif

}  // namespace
}  // namespace kit::dup
