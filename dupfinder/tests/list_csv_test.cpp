/*
 * Tests saving the list as CSV. Rows are built in the fixture's own store and written in a given
 * row order under given column ids and captions. The written file is read back through Python's
 * csv module, so quoting, embedded line breaks, the UTF-8 byte-order mark and the replacement of
 * ill-formed UTF-8 are judged by an independent reader. ValidUtf8 is tested on its own. A small
 * tmpfs checks that a full disk leaves the earlier file untouched.
 */
#include "dupfinder/list_csv.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/io_error.hpp"
#include "temp_tree_test.hpp"

namespace kit::dup {
namespace {

class ListCsvTest : public testing::TempTreeTest {
 protected:
  ListCsvTest() : TempTreeTest("kit-list-csv-") {}

  // Appends a row whose folder and name strings go into the store's text pool.
  Row& Add(const std::string& folder, const std::string& name, int64_t size, bool checked) {
    Row row;
    row.folder = store_.texts.Add(folder);
    row.name = store_.texts.Add(name);
    row.size = size;
    row.checked = checked;
    return store_.rows.emplace_back(row);
  }

  std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Every field Python's csv module reads from `path`, hex-encoded UTF-8, a row a line.
  std::string ReadWithPython(const std::filesystem::path& path) {
    // Reading as utf-8-sig strips the byte-order mark, and newline="" lets the csv module handle
    // line breaks inside quoted fields itself. Printing each field as hex makes the comparison
    // byte-exact.
    const std::string command =
        "python3 -c 'import csv,sys\n"
        "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
        "  for row in csv.reader(f): print(\" \".join(x.encode().hex() for x in row))' " +
        path.string();
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      // A non-zero status means Python failed to read the file. If popen itself fails, `out` stays
      // empty and the caller's comparison fails.
      EXPECT_EQ(::pclose(pipe), 0);
    }
    return out;
  }

  // Builds the same line shape the Python snippet prints: each field's bytes as two lowercase hex
  // digits, fields joined by a space, and a newline at the end.
  static std::string Hex(const std::vector<std::string>& fields) {
    std::string line;
    for (const std::string& field : fields) {
      if (!line.empty()) line += ' ';
      for (const char c : field) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        line += two;
      }
    }
    return line + "\n";
  }

  RowStore store_;
  // Each entry pairs a column id with the caption written to the header row.
  const std::vector<CsvColumn> columns_ = {
      {kNameColumn, "Имя"},           {kFolderColumn, "Папка"},         {kCrcColumn, "CRC32"},
      {kSizeColumn, "Размер (байт)"}, {kMarkColumn, "Have duplicates"},
  };
};

#ifndef _WIN32  // python3 and mounts are the Linux build's
TEST_F(ListCsvTest, PythonReadsBackTheRowsAsShown) {
  // has_crc is set while crc stays at its default, so the CRC cell is written as eight zero
  // digits.
  Add("/home/юзер", "отчёт, \"финал\".txt", 12, true).has_crc = true;
  Add("/tmp", "line\nbreak\rand\r\nboth", -1, false).marked = true;
  Add("/tmp", std::string("bad\xff\xfe") + "name\xd0", 0, false);
  const std::filesystem::path path = root_ / "список.csv";
  // The order {2, 0, 1} writes the third row first. The checked column comes before the given
  // columns.
  SaveListCsv(path.string(), store_, {2, 0, 1}, columns_);

  const std::string bytes = Read(path);
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // Row 2's bad bytes each become U+FFFD, and it has no CRC cell, so that cell is empty. Row 1's
  // line breaks survive inside a quoted field, its size prints as -1, and its mark shows as
  // "True".
  EXPECT_EQ(ReadWithPython(path), Hex({"Отмечено", "Имя", "Папка", "CRC32", "Размер (байт)", "Have duplicates"}) +
                                      Hex({"нет", "bad\uFFFD\uFFFDname\uFFFD", "/tmp", "", "0", ""}) +
                                      Hex({"да", "отчёт, \"финал\".txt", "/home/юзер", "00000000", "12", ""}) +
                                      Hex({"нет", "line\nbreak\rand\r\nboth", "/tmp", "", "-1", "True"}));
  // Only the file itself is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1);
}
#endif

TEST_F(ListCsvTest, ColumnsFollowTheViewsOrder) {
  Add("/d", "a", 5, false);
  const std::string csv = ListCsv(store_, {0}, {{kSizeColumn, "Размер (байт)"}, {kNameColumn, "Имя"}});
  // The header and cells follow the given column order, size before name, and each line ends in
  // CRLF.
  EXPECT_EQ(csv, "\xEF\xBB\xBFОтмечено,Размер (байт),Имя\r\nнет,5,a\r\n");
}

TEST(ValidUtf8, ReplacesEachIllFormedStretch) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Ёж\U0001F600", "Ёж\U0001F600"},
      {"a\x80\x80z", "a\uFFFDz"},      // stray continuation bytes
      {"\xC0\xAF", "\uFFFD"},          // overlong
      {"\xED\xA0\x80", "\uFFFD"},      // surrogate
      {"\xF4\x90\x80\x80", "\uFFFD"},  // above U+10FFFF
      {"\xE2\x82"
       "A",
       "\uFFFDA"},         // cut short
      {"\xD0", "\uFFFD"},  // cut at the end
  };
  // Streaming the input names the failing case in the test output.
  for (const auto& c : cases) EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}

#ifndef _WIN32
// A tiny file system of our own that fills up: the old list stays whole and no
// temporary file is left beside it.
TEST_F(ListCsvTest, AFullDiskLeavesTheOldFileAsItWas) {
  const std::filesystem::path small = root_ / "small";
  std::filesystem::create_directory(small);
  // Mounting needs privileges, so without them the test is skipped rather than failed.
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::filesystem::path path = small / "list.csv";
  std::ofstream(path) << "old";
  // 20000 rows of this length are far more than 64k, so the write must run out of space.
  for (int i = 0; i < 20000; ++i) Add("/a/long/enough/folder", "name" + std::to_string(i), i, i % 2);
  std::vector<size_t> order(store_.rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  try {
    SaveListCsv(path.string(), store_, order, columns_);
    ADD_FAILURE() << "a full disk went unreported";
  } catch (const IoError& error) {
    EXPECT_EQ(error.code(), 101);
  }
  // The earlier contents survive the failed save unchanged.
  EXPECT_EQ(Read(path), "old");
  // Only list.csv remains in the mount, so no temporary file was left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(small), {}), 1);
  ::umount2(small.c_str(), MNT_DETACH);

  // A folder that does not exist also ends in IoError.
  EXPECT_THROW(SaveListCsv((root_ / "gone" / "list.csv").string(), store_, {}, columns_), IoError);
}
#endif

}  // namespace
}  // namespace kit::dup
