/*
 * Checks that bytetwin's link replacement turns an equal copy into a second hard link of the kept
 * file, and refuses a copy whose bytes differ. The fixture writes each file into a fresh temporary
 * folder with a non-ASCII name. It appends a row for each file through AddFileRow, then marks the
 * rows the way a duplicate pass would, all with the same CRC and digest. InfoOf and IndexOf read
 * the volume serial, file index and link count back through a handle, which is how the tests tell
 * one file from two.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bytetwin/file_kind.hpp"
#include "bytetwin/link_replace.hpp"
#include "platform/tests/file_bytes.hpp"

// bytetwin's link replacement on Windows: hard links under names of any spelling.
namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;
using kit::bytetwin::LinkReplacement;
using kit::bytetwin::LinkStatus;
using kit::bytetwin::ReplaceWithLinks;
using kit::test_files::PathUtf8;
using kit::test_files::ReadBytes;

// Opens with only FILE_READ_ATTRIBUTES and every share mode, so the query does not clash with
// other handles. If the open fails, EXPECT_NE marks the test failed and the zeroed structure is
// returned, so the index and link count read as 0.
BY_HANDLE_FILE_INFORMATION InfoOf(const fs::path& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  HANDLE handle =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(handle, INVALID_HANDLE_VALUE) << PathUtf8(path);
  if (handle != INVALID_HANDLE_VALUE) {
    EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
    CloseHandle(handle);
  }
  return info;
}

uint64_t IndexOf(const BY_HANDLE_FILE_INFORMATION& info) {
  // Joins the two 32-bit halves into one index, e.g. high 0x1 and low 0x2 give 0x100000002;
  // together with the volume serial it identifies one file.
  return static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

class HardLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / u8"ссылки kit тест";
    // Clearing first removes anything an interrupted earlier run left, so Entries counts only this
    // test's files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  // A file row in partner group 1, as a duplicate pass leaves it.
  fs::path Add(const std::u8string& name, const std::string& bytes, bool checked) {
    const fs::path path = dir_ / name;
    WriteBytes(path, bytes);
    kit::bytetwin::AddFileRow(PathUtf8(path), store_);
    // AddFileRow appends, so back() is the new row; rows are numbered in call order, 0 for the
    // first Add and 1 for the second, which the row and kept_row checks rely on.
    kit::dup::Row& row = store_.rows.back();
    row.has_crc = true;
    row.crc = 1;
    row.digest = {1, 1};
    // The checked row is the one replaced; the unchecked one is kept, as kept_row 0 and row 1 show
    // below.
    row.checked = checked;
    return path;
  }
  LinkReplacement Run(bool hard_links) {
    kit::JobProgress progress;
    return ReplaceWithLinks(store_, hard_links, progress);
  }
  size_t Entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
  kit::dup::RowStore store_;
};

TEST_F(HardLinks, EqualFilesBecomeOneFileUnderBothNames) {
  const std::string bytes(100000, 'x');
  const fs::path kept = Add(u8"оригинал.bin", bytes, false);
  const fs::path copy = Add(u8"копия ☃.bin", bytes, true);

  // No shared extents on Windows: without leave for hard links nothing happens.
  LinkReplacement asked = Run(false);
  // Without permission there is one result, for the checked row, and the copy still has a single
  // link, so nothing on disk changed.
  ASSERT_EQ(asked.rows.size(), 1u);
  EXPECT_EQ(asked.rows[0].status, LinkStatus::kNeedsHardLink);
  EXPECT_EQ(InfoOf(copy).nNumberOfLinks, 1u);

  LinkReplacement done = Run(true);
  ASSERT_EQ(done.rows.size(), 1u);
  EXPECT_EQ(done.rows[0].status, LinkStatus::kLinked) << done.rows[0].error;
  EXPECT_EQ(done.rows[0].row, 1u);
  EXPECT_EQ(done.rows[0].kept_row, 0u);
  EXPECT_GT(done.bytes_freed, 0u);
  // With one row, the total must equal that row's own figure.
  EXPECT_EQ(done.bytes_freed, done.rows[0].bytes_freed);

  EXPECT_EQ(ReadBytes(kept), bytes);
  EXPECT_EQ(ReadBytes(copy), bytes);
  const BY_HANDLE_FILE_INFORMATION a = InfoOf(kept), b = InfoOf(copy);
  // The same index on the same volume means both names now open one file.
  EXPECT_EQ(IndexOf(a), IndexOf(b));
  EXPECT_EQ(a.dwVolumeSerialNumber, b.dwVolumeSerialNumber);
  EXPECT_EQ(a.nNumberOfLinks, 2u);
  EXPECT_EQ(b.nNumberOfLinks, 2u);
  EXPECT_EQ(Entries(), 2u);  // no temporary name left behind

  // Once one file, a second run has nothing to free.
  LinkReplacement again = Run(true);
  ASSERT_EQ(again.rows.size(), 1u);
  EXPECT_EQ(again.rows[0].status, LinkStatus::kAlreadyOne);
  EXPECT_EQ(again.bytes_freed, 0u);
}

TEST_F(HardLinks, ChangedFileIsRefusedAndLeftAlone) {
  const fs::path kept = Add(u8"оригинал.bin", std::string(5000, 'a'), false);
  // Same length, only the last byte differs, and the row still carries the same CRC and digest as
  // the kept one, so kChanged can only come from what is on disk.
  const fs::path copy = Add(u8"изменённая копия.bin", std::string(4999, 'a') + "b", true);

  LinkReplacement done = Run(true);
  ASSERT_EQ(done.rows.size(), 1u);
  EXPECT_EQ(done.rows[0].status, LinkStatus::kChanged);
  EXPECT_EQ(done.bytes_freed, 0u);
  EXPECT_EQ(ReadBytes(copy), std::string(4999, 'a') + "b");
  EXPECT_NE(IndexOf(InfoOf(kept)), IndexOf(InfoOf(copy)));
  EXPECT_EQ(InfoOf(copy).nNumberOfLinks, 1u);
  EXPECT_EQ(Entries(), 2u);
}

}  // namespace
