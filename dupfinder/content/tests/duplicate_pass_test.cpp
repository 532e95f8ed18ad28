/*
 * Drives DuplicatePass through FakeKind, whose sums map gives each row's checksum by its path
 * under /d and whose calls member counts the checksums taken; a row without an entry fails with
 * IoError. The tests cover the k*(k-1) count, which sizes are skipped, what a failure or Cancel
 * leaves behind, and that the number of workers changes nothing.
 */
#include "dupfinder/content/duplicate_pass.hpp"

#include <gtest/gtest.h>

#include <random>

#include "dupfinder/tests/fake_kind.hpp"
#include "platform/io_error.hpp"

namespace kit::dup {
namespace {

using testing::AddRow;
using testing::FakeKind;

// The high half of the digest is the complement of the low half, so rows given the same second
// argument get equal digests and rows given different ones do not.
RowChecksum Sum(uint32_t crc, uint64_t digest) { return {crc, {digest, ~digest}}; }

struct Pass {
  RowStore store;
  SortState sort;
  JobProgress progress;
  // Writes the outcome's rows and sort state back, so a later run starts from what this one left.
  PassOutcome Run(const FinderKind& kind, unsigned threads = 1) {
    PassOutcome out = DuplicatePass(store, sort, kind, progress, threads);
    store.rows = out.rows;
    sort = out.sort;
    return out;
  }
  // Looks up by name, because the pass reorders the rows.
  const Row& Find(const std::string& name) const {
    for (const Row& row : store.rows) {
      if (store.Name(row) == name) return row;
    }
    throw std::runtime_error("no row " + name);
  }
};

TEST(DuplicatePass, GroupsOfTwoThreeAndFourCountKTimesKMinusOne) {
  for (int k : {2, 3, 4}) {
    FakeKind kind;
    Pass pass;
    for (int i = 0; i < k; ++i) {
      const std::string name = std::string("g").append(std::to_string(i));
      AddRow(pass.store, name, 50);
      kind.sums["/d/" + name] = Sum(0x1234, 1);
    }
    // It has the same size as the group, so it is checksummed, but its own CRC keeps it unmarked.
    AddRow(pass.store, "other", 50);
    kind.sums["/d/other"] = Sum(0x9999, 2);
    const PassOutcome out = pass.Run(kind);
    ASSERT_TRUE(out.ok());
    // The expected counts are 2 for k=2, 6 for k=3 and 12 for k=4.
    EXPECT_EQ(out.duplicates, k * (k - 1));
    for (int i = 0; i < k; ++i) EXPECT_TRUE(pass.Find("g" + std::to_string(i)).marked);
    EXPECT_FALSE(pass.Find("other").marked);
    EXPECT_TRUE(pass.Find("other").has_crc);
  }
}

TEST(DuplicatePass, EqualCrcWithDifferentContentIsNoDuplicate) {
  FakeKind kind;
  Pass pass;
  // a and c hold the same bytes; b collides with them on the CRC-32 only and
  // stands between them after the sorts.
  for (const char* name : {"a", "b", "c"}) AddRow(pass.store, name, 64);
  kind.sums["/d/a"] = Sum(0xCAFE, 7);
  kind.sums["/d/b"] = Sum(0xCAFE, 8);
  kind.sums["/d/c"] = Sum(0xCAFE, 7);
  const PassOutcome out = pass.Run(kind);
  // Only a and c form a group: 2 times 1.
  EXPECT_EQ(out.duplicates, 2);
  EXPECT_TRUE(pass.Find("a").marked);
  EXPECT_FALSE(pass.Find("b").marked);
  EXPECT_TRUE(pass.Find("c").marked);
}

TEST(DuplicatePass, SkipsSizesByKind) {
  for (bool folder_rules : {true, false}) {
    // With folder rules size 0 is skipped, so z1 and z2 get no checksum; size -1 is skipped either
    // way, and lonely has no other row of size 5.
    FakeKind kind(folder_rules);
    Pass pass;
    for (const char* name : {"z1", "z2"}) AddRow(pass.store, name, 0);
    for (const char* name : {"m1", "m2"}) AddRow(pass.store, name, -1);
    AddRow(pass.store, "lonely", 5);
    for (const char* name : {"z1", "z2", "m1", "m2", "lonely"}) kind.sums[std::string("/d/") + name] = Sum(0, 3);
    const PassOutcome out = pass.Run(kind);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(pass.Find("z1").has_crc, !folder_rules);
    EXPECT_FALSE(pass.Find("m1").has_crc);
    EXPECT_FALSE(pass.Find("lonely").has_crc);
    EXPECT_EQ(out.duplicates, folder_rules ? 0 : 2);
  }
}

TEST(DuplicatePass, ChecksumsEachRowOnceAndLeavesCrcOrder) {
  FakeKind kind;
  Pass pass;
  for (int i = 0; i < 50; ++i) {
    const std::string name = std::string("r").append(std::to_string(i));
    AddRow(pass.store, name, 1000);
    kind.sums["/d/" + name] = Sum(i % 5, i % 5);
  }
  AddRow(pass.store, "nocrc", 3);
  // Five groups of ten give 5*10*9 = 450; nocrc, alone at size 3, is never read, and 50 calls with
  // three workers show that no row was read twice.
  const PassOutcome out = pass.Run(kind, 3);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(kind.calls, 50);
  EXPECT_EQ(out.duplicates, 5 * 10 * 9);
  // Descending CRC cells, the empty one last; the state left at column 2, descending.
  for (size_t i = 1; i < pass.store.rows.size(); ++i) {
    EXPECT_LE(CompareRows(pass.store.texts, pass.store.rows[i - 1], pass.store.rows[i], {kCrcColumn, false}), 0);
  }
  EXPECT_EQ(pass.store.Name(pass.store.rows.back()), "nocrc");
  EXPECT_EQ(pass.sort.SortColumn, kCrcColumn);
  EXPECT_FALSE(pass.sort.SortAscending);
}

TEST(DuplicatePass, FailureKeepsWhatOneThreadWouldHaveWritten) {
  FakeKind kind;
  Pass pass;
  pass.sort.SortAscending = true;  // sizes ascending: runs of 10, then 20, then 30
  for (const auto& [name, size] : std::vector<std::pair<std::string, int64_t>>{
           {"a1", 10}, {"a2", 10}, {"b1", 20}, {"b2", 20}, {"c1", 30}, {"c2", 30}}) {
    // Starts marked, so the test can see that a failed pass still clears every mark.
    AddRow(pass.store, name, size).marked = true;
    // b2 has no sum, so the fourth row in size order fails.
    if (name != "b2") kind.sums["/d/" + name] = Sum(size, size);
  }
  for (unsigned threads : {1u, 4u}) {
    Pass attempt;
    attempt.store = pass.store;
    attempt.sort = pass.sort;
    const PassOutcome out = attempt.Run(kind, threads);
    ASSERT_TRUE(out.error);
    EXPECT_THROW(std::rethrow_exception(out.error), IoError);
    // With four workers c1 may be read before b2 fails, but only the rows before the failing one
    // keep their cells.
    EXPECT_TRUE(attempt.Find("a1").has_crc);
    EXPECT_TRUE(attempt.Find("a2").has_crc);
    EXPECT_TRUE(attempt.Find("b1").has_crc);
    EXPECT_FALSE(attempt.Find("b2").has_crc);
    EXPECT_FALSE(attempt.Find("c1").has_crc);
    for (const Row& row : attempt.store.rows) EXPECT_FALSE(row.marked);
    EXPECT_EQ(attempt.sort.SortColumn, kSizeColumn);
    EXPECT_FALSE(attempt.sort.SortAscending);
  }
}

TEST(DuplicatePass, CancelStopsBeforeTheFirstRow) {
  FakeKind kind;
  Pass pass;
  for (const char* name : {"a", "b"}) {
    AddRow(pass.store, name, 4);
    kind.sums[std::string("/d/") + name] = Sum(1, 1);
  }
  // Cancelled before the run, so whichever worker takes the first row stops there and no checksum
  // is taken.
  pass.progress.Cancel();
  const PassOutcome out = pass.Run(kind, 2);
  EXPECT_TRUE(out.cancelled);
  EXPECT_FALSE(out.error);
  EXPECT_EQ(kind.calls, 0);
}

TEST(DuplicatePass, ThreadCountDoesNotChangeCellsMarksOrCount) {
  std::mt19937 random(42);
  FakeKind kind;
  RowStore store;
  std::vector<std::string> missing;
  // With a fixed seed, 3000 rows sized -1 to 38 and only a few distinct sums make long size runs
  // and many shared CRCs; about one row in 500 has no sum, so the first pass fails.
  for (int i = 0; i < 3000; ++i) {
    const std::string name = std::string("n").append(std::to_string(i));
    AddRow(store, name, static_cast<int64_t>(random() % 40) - 1);
    const RowChecksum sum = Sum(random() % 6, random() % 2);
    if (random() % 500) {
      kind.sums["/d/" + name] = sum;
    } else {
      missing.push_back(name);
    }
  }
  for (int repeat = 0; repeat < 3; ++repeat) {
    Pass one;
    Pass many;
    one.store = many.store = store;
    const PassOutcome a = one.Run(kind, 1);
    const PassOutcome b = many.Run(kind, 4);
    ASSERT_EQ(a.rows.size(), b.rows.size());
    EXPECT_EQ(a.duplicates, b.duplicates);
    EXPECT_EQ(!a.error, !b.error);
    for (size_t i = 0; i < a.rows.size(); ++i) {
      EXPECT_EQ(store.Name(a.rows[i]), store.Name(b.rows[i]));
      EXPECT_EQ(CrcCellText(a.rows[i]), CrcCellText(b.rows[i]));
      EXPECT_EQ(a.rows[i].marked, b.rows[i].marked);
    }
    store.rows = a.rows;  // the next pass starts from the cells this one wrote
    // The missing rows now get sums, so the later repeats have nothing left to fail on.
    for (const std::string& name : missing) kind.sums["/d/" + name] = Sum(1, 1);
  }
}

TEST(DuplicatePass, EmptyListCountsZero) {
  FakeKind kind;
  Pass pass;
  const PassOutcome out = pass.Run(kind, 2);
  EXPECT_TRUE(out.ok());
  EXPECT_EQ(out.duplicates, 0);
}

}  // namespace
}  // namespace kit::dup
