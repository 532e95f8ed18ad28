#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kit::dup {

// Column indices of a result row.
enum Column : int { kNameColumn = 0, kFolderColumn = 1, kCrcColumn = 2, kSizeColumn = 3, kMarkColumn = 4 };
inline constexpr int kColumnCount = 5;

// A slice of a TextArena. Rows that share a text (the folder cell of siblings)
// share the slice.
struct TextRef {
  uint64_t offset : 44 = 0;
  uint64_t length : 20 = 0;
};

// All cell texts of a list, back to back in one buffer.
class TextArena {
 public:
  TextRef Add(std::string_view text);
  std::string_view View(TextRef ref) const { return std::string_view(bytes_).substr(ref.offset, ref.length); }
  // Appends another arena's bytes; returns the offset its refs must be moved by.
  uint64_t AddArena(const TextArena& other);
  size_t bytes() const { return bytes_.size(); }
  void Clear();

 private:
  std::string bytes_;
};

// 128-bit content digest of a row (XXH3-128), checked beside the CRC-32.
struct ContentDigest {
  uint64_t low = 0;
  uint64_t high = 0;
  friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
  friend auto operator<=>(const ContentDigest&, const ContentDigest&) = default;
};

// One result row: five cells and a checked flag, kept compact. The size cell is the
// decimal text of `size`; the CRC cell is empty or the CRC text of `crc`; the
// mark cell is "True" or empty.
struct Row {
  TextRef name;
  TextRef folder;
  int64_t size = 0;
  ContentDigest digest;  // valid when has_crc
  uint32_t crc = 0;      // valid when has_crc
  bool has_crc : 1 = false;
  bool marked : 1 = false;
  bool checked : 1 = false;
  // Set only while the rows are reordered, on the rows a view has selected, so
  // that the selection can follow them.
  bool carried : 1 = false;
};

// The rows of a result list and the texts they point into.
struct RowStore {
  TextArena texts;
  std::vector<Row> rows;
  // When the last complete duplicate pass began to read (ns since the epoch, 0 when
  // none ran): every row with a partner had its checksum taken after it.
  int64_t checksums_taken_ns = 0;

  size_t size() const { return rows.size(); }
  std::string_view Name(const Row& row) const { return texts.View(row.name); }
  std::string_view Folder(const Row& row) const { return texts.View(row.folder); }
  // Folder cell, "/", name cell, joined as they stand.
  std::string RowPath(const Row& row) const;
  // The same into `path`, reusing its storage.
  void RowPath(const Row& row, std::string& path) const;
  std::string CellText(const Row& row, int column) const;
  // Appends another store's rows (and their texts) after the present ones.
  void Append(const RowStore& other);
  void Clear();
};

// Cell texts of the size, CRC and mark cells.
std::string SizeText(int64_t size);
std::string CrcCellText(const Row& row);
inline std::string_view MarkText(const Row& row) { return row.marked ? "True" : ""; }

}  // namespace kit::dup
