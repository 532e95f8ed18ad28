/*
 * Tests the viewer's engine piece by piece: number formatting, the character column's byte
 * mapping, the size line, the row rule, the scroll map, the view model over real scratch files,
 * and the cells a page is drawn as. The view-model tests write files with the scratch helpers and
 * open them at a height of 411, which shows 27 rows. They then cut, query or sparsely extend the
 * files on disk and check that size, scroll range, first row, highlight and the shortening note
 * follow. Most expectations are tables of cases, looped over with the case named in the failure
 * message.
 */
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "hexview/int_to_base_str.hpp"
#include "hexview/page_cells.hpp"
#include "hexview/printable_char.hpp"
#include "hexview/row_rule.hpp"
#include "hexview/scroll_map.hpp"
#include "hexview/size_line.hpp"
#include "hexview/view_model.hpp"
#include "platform/tests/scratch_file.hpp"

namespace kit::hexview {
namespace {

// 2^30 bytes, the unit of the large-file cases.
constexpr uint64_t kGiB = uint64_t{1} << 30;

TEST(IntToBaseStr, Digits) {
  const struct {
    uint64_t value;
    unsigned base;
    const char* digits;
  } cases[] = {
      {0, 16, "0"},
      {15, 16, "F"},
      {16, 16, "10"},
      {1023, 16, "3FF"},
      {0x10000, 16, "10000"},
      {100 * kGiB, 16, "1900000000"},
      {UINT64_MAX, 16, "FFFFFFFFFFFFFFFF"},
      {5, 2, "101"},
      {1024, 10, "1024"},
  };
  // Digits come out upper case with no prefix, and zero gives "0", not an empty string.
  for (const auto& c : cases) EXPECT_EQ(IntToBaseStr(c.value, c.base), c.digits) << c.value << " base " << c.base;
}

TEST(PrintableChar, Windows1251) {
  const struct {
    unsigned char byte;
    char32_t shown;
  } cases[] = {
      {0x00, U'.'}, {0x0A, U'.'}, {0x1F, U'.'}, {0x20, U' '}, {0x41, U'A'}, {0x7F, 0x7F},
      {0xAD, U'-'}, {0xFF, U'я'}, {0xC0, U'А'}, {0xA8, U'Ё'}, {0xB9, U'№'}, {0x98, 0xFFFD},
  };
  // Control bytes show as '.', 0xAD as '-', 0x98 as U+FFFD, and 0x7F as itself.
  for (const auto& c : cases) EXPECT_EQ(PrintableChar(c.byte), c.shown) << "byte " << static_cast<int>(c.byte);
}

TEST(SizeLine, RangesAndRounding) {
  const struct {
    uint64_t size;
    const char* line;
  } cases[] = {
      {0, "Размер файла:0 Б (0x0)"},
      {1023, "Размер файла:1023 Б (0x3FF)"},
      {1024, "Размер файла:1.0 КБ (1024 Б) (0x400)"},
      {1280, "Размер файла:1.3 КБ (1280 Б) (0x500)"},
      {1792, "Размер файла:1.8 КБ (1792 Б) (0x700)"},
      {1048575, "Размер файла:1024.0 КБ (1048575 Б) (0xFFFFF)"},
      {1048576, "Размер файла:1.0 МБ (1048576 Б) (0x100000)"},
      {1073741823, "Размер файла:1024.0 МБ (1073741823 Б) (0x3FFFFFFF)"},
      {kGiB, "Размер файла:1.0 ГБ (1073741824 Б) (0x40000000)"},
      {2147483647, "Размер файла:2.0 ГБ (2147483647 Б) (0x7FFFFFFF)"},
      {100 * kGiB, "Размер файла:100.0 ГБ (107374182400 Б) (0x1900000000)"},
      {1024 * kGiB, "Размер файла:1024.0 ГБ (1099511627776 Б) (0x10000000000)"},
  };
  // 1280 bytes is 1.25 KiB and rounds up to 1.3. 1048575 bytes is 1023.999 KiB, whose tenths round
  // to ten and carry into 1024.0 instead of switching to 1.0 MiB.
  for (const auto& c : cases) EXPECT_EQ(SizeLine(c.size, "."), c.line);
  EXPECT_EQ(SizeLine(1280, ","), "Размер файла:1,3 КБ (1280 Б) (0x500)");
}

// The cases pin where rows appear: 17 gives none, 18 one, 32 one, 33 two, 411 twenty-seven, and 0
// gives −1.
TEST(RowRule, RowCountForHeight) {
  const struct {
    int height;
    int rows;
  } cases[] = {{411, 27},
               {18, 1},
               {17, 0},
               {10, 0},
               {0, -1},
               {33, 2},
               {32, 1},
               // Extremes: height - 10 must not wrap around.
               {INT_MIN, -143165577},
               {INT_MIN + 9, -143165577},
               {INT_MAX, 143165576}};
  for (const auto& c : cases) EXPECT_EQ(RowCountForHeight(c.height), c.rows) << c.height;
}

TEST(RowRule, MaxTopRow) {
  const struct {
    uint64_t size;
    int rows;
    uint64_t max;
  } cases[] = {
      {27 * 16 + 5, 27, 1}, {27 * 16, 27, 1}, {28 * 16, 27, 2}, {27 * 16 - 1, 27, 0},
      {0, 27, 0},           {100, 0, 7},      {100, -1, 8},     {1024 * kGiB, 27, (1024 * kGiB / 16) - 26},
  };
  // A file of exactly 27 rows (432 bytes) still allows first row 1, leaving an empty row below the
  // last. With 0 or −1 rows, 100 bytes give ends of 7 and 8.
  for (const auto& c : cases) EXPECT_EQ(MaxTopRow(c.size, c.rows), c.max) << c.size << " with " << c.rows;
}

TEST(ScrollMap, SameNumbersWhileRowsFit) {
  const ScrollMap map(500);
  EXPECT_FALSE(map.proportional());
  EXPECT_EQ(map.maximum(), 500);
  for (uint64_t row : {0u, 1u, 250u, 500u}) {
    EXPECT_EQ(map.PositionOf(row), static_cast<int>(row));
    EXPECT_EQ(map.RowAt(static_cast<int>(row)), row);
  }
  // INT_MAX rows still map one to one; scaling starts only above it.
  EXPECT_EQ(ScrollMap(INT_MAX).maximum(), INT_MAX);
  EXPECT_FALSE(ScrollMap(INT_MAX).proportional());
}

TEST(ScrollMap, ProportionalBeyondInt) {
  // The smallest proportional range, the range of a 1 TiB file at 27 rows, and 2^59.
  for (uint64_t max_row : {uint64_t{INT_MAX} + 1, 1024 * kGiB / 16 - 26, uint64_t{1} << 59}) {
    const ScrollMap map(max_row);
    SCOPED_TRACE(max_row);
    EXPECT_TRUE(map.proportional());
    EXPECT_EQ(map.maximum(), INT_MAX);
    EXPECT_EQ(map.PositionOf(0), 0);
    EXPECT_EQ(map.PositionOf(max_row), INT_MAX);
    EXPECT_EQ(map.RowAt(0), 0u);
    EXPECT_EQ(map.RowAt(INT_MAX), max_row);
    EXPECT_EQ(map.RowAt(-5), 0u);
    // Every position stands for its own row, and a position taken back gives itself.
    for (int position : {1, 2, 1000, INT_MAX / 2, INT_MAX - 1}) {
      // With more rows than positions, neighbouring positions never share a row, and the row a
      // position gives maps back to that same position.
      EXPECT_LT(map.RowAt(position - 1), map.RowAt(position));
      EXPECT_EQ(map.PositionOf(map.RowAt(position)), position);
    }
    EXPECT_LE(map.PositionOf(max_row - 1), INT_MAX);
    // The middle row lands at the middle position, allowing one step of rounding.
    EXPECT_LE(map.PositionOf(max_row / 2), INT_MAX / 2 + 1);
  }
}

// A scratch file removed with the test.
class TempFile {
 public:
  // A failed flush fails the test, but the object still exists, so its destructor removes the
  // path.
  explicit TempFile(const std::vector<unsigned char>& bytes) : path_(scratch::FreshPath("hexview-test-").string()) {
    std::ofstream file(path_, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(file.flush()) << path_;
  }
  ~TempFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Byte i holds i mod 256, so a page read shows which offset it came from.
std::vector<unsigned char> Counting(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i);
  return bytes;
}

TEST(ViewModel, BeforeTheFirstOpen) {
  ViewModel model;
  // Without a file the model reports 0 rows but a scroll range of 500. SetTopRow clamps 600 to
  // that end and reports a change.
  model.ApplyRowRule(411);
  EXPECT_FALSE(model.loaded());
  EXPECT_EQ(model.row_count(), 0);
  EXPECT_EQ(model.scroll().max_row(), 500u);
  EXPECT_TRUE(model.SetTopRow(600));
  EXPECT_EQ(model.top_row(), 500u);
  EXPECT_TRUE(model.ReadPage().empty());
}

TEST(ViewModel, OpenSetsRangeAndStartsAtTheTop) {
  // 448 bytes are 28 full rows plus the empty one below, so 27 shown rows leave first rows 0 to 2.
  const TempFile file(Counting(28 * 16));
  ViewModel model;
  ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
  EXPECT_EQ(model.file_size(), 28u * 16);
  EXPECT_EQ(model.row_count(), 27);
  EXPECT_EQ(model.scroll().max_row(), 2u);
  // MoveBy clamps to the range and reports whether the first row changed; a further move past
  // either end reports false.
  EXPECT_TRUE(model.MoveBy(100));
  EXPECT_EQ(model.top_row(), 2u);
  EXPECT_FALSE(model.MoveBy(1));
  EXPECT_TRUE(model.MoveBy(-100));
  EXPECT_EQ(model.top_row(), 0u);
  EXPECT_FALSE(model.MoveBy(-1));

  model.SetTopRow(2);
  const std::vector<unsigned char> page = model.ReadPage();
  ASSERT_EQ(page.size(), 27u * 16);
  // First row 2 begins at offset 32, and Counting put 32 there.
  EXPECT_EQ(page[0], 32);
  // Page row 25 is file row 27, the last; its final byte, offset 447, reads back as 447 mod 256.
  EXPECT_EQ(page[25 * 16 + 15], static_cast<unsigned char>(27 * 16 + 15));
  EXPECT_EQ(page[26 * 16], 0);  // the empty row below the last one

  // A taller view lowers the range and the first row with it; a lower one keeps it.
  model.ApplyRowRule(411 + 15);
  EXPECT_EQ(model.scroll().max_row(), 1u);
  EXPECT_EQ(model.top_row(), 1u);
  model.ApplyRowRule(411 - 30);
  EXPECT_EQ(model.scroll().max_row(), 4u);
  EXPECT_EQ(model.top_row(), 1u);

  // Another open starts at the top again.
  model.SetTopRow(3);
  ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
  EXPECT_EQ(model.top_row(), 0u);
}

TEST(ViewModel, FailedOpenEndsThePreviousView) {
  const TempFile file(Counting(5000));
  std::vector<std::string> bad_ones = {file.path() + ".missing", std::filesystem::temp_directory_path().string()};
#ifndef _WIN32
  const std::string fifo = file.path() + ".fifo";  // must not wait for a writer
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bad_ones.push_back(fifo);
#endif
  // Each bad path is tried on a model that already had a file open and scrolled: a missing file, a
  // directory, and on POSIX a FIFO.
  for (const std::string& bad : bad_ones) {
    ViewModel model;
    ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
    model.SetTopRow(10);
    EXPECT_FALSE(model.OpenViewFile(bad, 411)) << bad;
    // The model stays loaded but holds no file, so size, range, first row and page all drop to
    // empty instead of keeping the old file's view.
    EXPECT_TRUE(model.loaded());
    EXPECT_FALSE(model.file_open());
    EXPECT_EQ(model.file_size(), 0u);
    EXPECT_EQ(model.scroll().max_row(), 0u);
    EXPECT_EQ(model.top_row(), 0u);
    EXPECT_TRUE(model.ReadPage().empty());
  }
#ifndef _WIN32
  std::filesystem::remove(fifo);
#endif
}

TEST(ViewModel, NothingToReadWithoutRows) {
  const TempFile file(Counting(100));
  ViewModel model;
  // A height of 12 fits no row, so paging moves nothing and no page is read.
  ASSERT_TRUE(model.OpenViewFile(file.path(), 12));
  EXPECT_EQ(model.row_count(), 0);
  EXPECT_EQ(model.PageKeyStep(), 0);
  EXPECT_TRUE(model.ReadPage().empty());
}

// A file cut while shown: the next page read finds its end, and the size, the scroll
// range and the first row follow it, once; no row shows bytes the file no longer has.
TEST(ViewModel, FileCutWhileShownShortensTheView) {
  const struct {
    uint64_t cut_to;
    uint64_t top_row;    // the first row shown before the cut (of 63 rows, 27 shown)
    uint64_t after_top;  // and after it
    uint64_t after_max;  // the scroll range's end after it
  } cases[] = {
      {500, 36, 5, 5},  // cut to half, at the bottom of the range: the view moves up
      {500, 5, 5, 5},   // cut inside the page at the range's new end: the page stays
      {0, 36, 0, 0},    // emptied
      {32, 0, 0, 0},    // cut inside the first page
  };
  // 1000 bytes are 62 full rows plus 8 bytes, so first rows go up to 36. Cut to 500 bytes (31 full
  // rows plus 4 bytes), the end falls to 5.
  for (const auto& c : cases) {
    const TempFile file(Counting(1000));
    ViewModel model;
    ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
    // A match at 600 lies beyond every cut size tested, so the highlight must be dropped.
    model.ShowMatch(600, 4);
    model.SetTopRow(c.top_row);
    // The file is cut on disk behind the model's back; only the next ReadPage notices it.
    std::filesystem::resize_file(file.path(), c.cut_to);
    const std::vector<unsigned char> page = model.ReadPage();
    EXPECT_EQ(model.file_size(), c.cut_to) << c.cut_to;
    EXPECT_EQ(model.top_row(), c.after_top) << c.cut_to << " from row " << c.top_row;
    EXPECT_EQ(model.scroll().max_row(), c.after_max) << c.cut_to;
    EXPECT_EQ(model.highlight().length, 0u) << "the match lies beyond the end";
    const std::vector<PageCell> cells = PageCells(model.file_size(), model.top_row(), page);
    // The bytes from the first shown row to the end. For a cut to 500 at first row 5, that is 500
    // − 80 = 420.
    const uint64_t shown = c.cut_to - model.top_row() * 16;
    // Two cells per byte (character and hex) plus one label per row: 420 bytes make 840 + 27 =
    // 867.
    EXPECT_EQ(cells.size(), 2 * shown + (shown + 15) / 16) << c.cut_to;  // every byte there, and no more
    if (shown > 0) {
      // Adding 256 forces three hex digits, so substr(1) keeps two with any leading zero. A cut to
      // 500 ends at byte 499 mod 256 = 243; 243 + 256 = 0x1F3, giving "F3".
      EXPECT_EQ(cells.back().text, IntToBaseStr((c.cut_to - 1) % 256 + 256, 16).substr(1));
    }

    const std::optional<Shortening> told = model.TakeShortening();
    ASSERT_TRUE(told) << c.cut_to;
    EXPECT_EQ(told->old_size, 1000u);
    EXPECT_EQ(told->new_size, c.cut_to);
    EXPECT_FALSE(told->size_unchanged);
    EXPECT_EQ(ShorteningText(*told), "Файл стал короче: был 1000 Б (0x3E8), теперь " + std::to_string(c.cut_to) +
                                         " Б (0x" + IntToBaseStr(c.cut_to, 16) + ").");
    // A second read finds the same size and reports nothing new.
    model.ReadPage();
    EXPECT_FALSE(model.TakeShortening()) << "told once";
  }
}

// Go-to and the search's start look at the file as it is now.
TEST(ViewModel, GoToAndSearchStartFindTheFileCut) {
  const TempFile file(Counting(1000));
  ViewModel model;
  ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
  std::filesystem::resize_file(file.path(), 300);
  // Offset 800 lies past the cut file, so the attempt both fails and shrinks the view to 300
  // bytes.
  EXPECT_FALSE(model.GoToOffset(800));
  EXPECT_EQ(model.file_size(), 300u);
  EXPECT_EQ(model.scroll().max_row(), 0u);
  EXPECT_EQ(model.TakeShortening()->new_size, 300u);
  // The new last byte is still reachable.
  EXPECT_TRUE(model.GoToOffset(299));

  std::filesystem::resize_file(file.path(), 100);
  // CheckSize notices the cut without reading a page. A second call with no change reports
  // nothing.
  model.CheckSize();
  EXPECT_EQ(model.file_size(), 100u);
  EXPECT_EQ(model.TakeShortening()->old_size, 300u);
  model.CheckSize();
  EXPECT_FALSE(model.TakeShortening());
}

#ifndef _WIN32
// A file of /sys gives a size of a page and holds a few bytes: the view ends where they do.
TEST(ViewModel, DataEndingBeforeTheSizeEndTheView) {
  const std::string path = "/sys/kernel/uevent_seqnum";
  std::error_code error;
  const uint64_t claimed = std::filesystem::file_size(path, error);
  // The test needs a stat size of at least 64 and is skipped without one.
  if (error || claimed < 64) GTEST_SKIP() << "no file of /sys to read";
  ViewModel model;
  ASSERT_TRUE(model.OpenViewFile(path, 411));
  // This is clamped to the bottom of the claimed size. Reading there finds the data's end and
  // pulls the view back to row 0.
  model.SetTopRow(UINT64_MAX);  // at the bottom, far below the data
  model.ReadPage();
  ASSERT_LT(model.file_size(), 64u);
  EXPECT_GT(model.file_size(), 0u);
  EXPECT_EQ(model.top_row(), 0u);
  const std::optional<Shortening> told = model.TakeShortening();
  ASSERT_TRUE(told);
  EXPECT_TRUE(told->size_unchanged);
  EXPECT_EQ(told->old_size, claimed);
  // rfind at position 0 only checks that the text begins with this prefix, since the sizes vary
  // from system to system.
  EXPECT_EQ(ShorteningText(*told).rfind("Данные файла кончаются раньше его размера: размер ", 0), 0u);
}
#endif

TEST(ViewModel, SparseFileBeyondFourGiB) {
  const TempFile file({});
  // 100 GiB plus 7 bytes is far beyond 32-bit offsets, and "END" fills the last three bytes.
  const uint64_t size = 100 * kGiB + 7;
  scratch::MakeSizedFile(file.path(), size);
  scratch::WriteAt(file.path(), size - 3, "END", 3);
  ViewModel model;
  ASSERT_TRUE(model.OpenViewFile(file.path(), 411));
  EXPECT_EQ(model.file_size(), size);
  // size / 16 is 6710886400 full rows plus a 7-byte row, so 27 shown rows end at 6710886374, well
  // above INT_MAX.
  EXPECT_EQ(model.scroll().max_row(), size / 16 - 26);
  EXPECT_TRUE(model.scroll().proportional());
  model.SetTopRow(UINT64_MAX);
  const std::vector<unsigned char> page = model.ReadPage();
  // The last page starts 26 rows before 100 GiB. So page row 26 holds bytes 100 GiB to 100 GiB +
  // 6, with 'E' at +4 and 'D' at +6.
  EXPECT_EQ(page[26 * 16 + 4], 'E');
  EXPECT_EQ(page[26 * 16 + 6], 'D');
  const std::vector<PageCell> cells = PageCells(model.file_size(), model.top_row(), page);
  // 0x1900000000 (100 GiB) minus 26·16 = 0x1A0.
  EXPECT_EQ(cells.front().text, "0x18FFFFFE60:");
  EXPECT_EQ(cells.back().text, "44");  // 'D', the last byte
}

TEST(PageCells, TwentyBytes) {
  const std::vector<unsigned char> bytes = {0x00, 0x0A, 0x1F, 0xAD, 0x41, 0xFF, 6,  7,  8,  9,
                                            10,   11,   12,   13,   14,   15,   16, 17, 18, 0x7E};
  std::vector<unsigned char> page(27 * 16, 0);
  std::copy(bytes.begin(), bytes.end(), page.begin());
  // 20 bytes make two rows: two labels plus two cells per byte, 42 in all.
  const std::vector<PageCell> cells = PageCells(bytes.size(), 0, page);
  ASSERT_EQ(cells.size(), 2u + 2 * 20);
  EXPECT_EQ(cells[0].text, "0x0:");
  EXPECT_EQ(cells[0].x, 0);
  EXPECT_EQ(cells[0].y, 5);
  // Each byte gives a character cell, then a hex cell. Hex cells start at x 100 in steps of 25,
  // character cells at x 520 in steps of 10, and rows sit 15 pixels apart from y 5.
  const struct {
    size_t index;
    int x;
    int y;
    const char* text;
  } expected[] = {
      {1, 520, 5, "."},   {2, 100, 5, "00"},   {3, 530, 5, "."},     {4, 125, 5, "0A"},  {7, 550, 5, "-"},
      {8, 175, 5, "AD"},  {9, 560, 5, "A"},    {10, 200, 5, "41"},   {11, 570, 5, "я"},  {12, 225, 5, "FF"},
      {31, 670, 5, "."},  {32, 475, 5, "0F"},  {33, 0, 20, "0x10:"}, {34, 520, 20, "."}, {35, 100, 20, "10"},
      {40, 550, 20, "~"}, {41, 175, 20, "7E"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(cells[e.index].x, e.x) << e.index;
    EXPECT_EQ(cells[e.index].y, e.y) << e.index;
    EXPECT_EQ(cells[e.index].text, e.text) << e.index;
  }
}

TEST(PageCells, OffsetLabels) {
  const std::vector<unsigned char> page(2 * 16, 0);
  // A label is 16 times the first row, in hex: row 4096 gives 0x10000.
  EXPECT_EQ(PageCells(100000, 3, page).front().text, "0x30:");
  EXPECT_EQ(PageCells(100000, 4096, page).front().text, "0x10000:");
  EXPECT_TRUE(PageCells(0, 0, page).empty());
  // Top row 3 starts at offset 48, which a 48-byte file does not have.
  EXPECT_TRUE(PageCells(48, 3, page).empty());  // a row wholly beyond the end
}

}  // namespace
}  // namespace kit::hexview
