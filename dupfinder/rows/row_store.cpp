/*
 * Stores row texts and formats cells: every cell text lives in a TextArena, and rows hold
 * offset/length slices into it. Append merges another store by appending its arena and shifting
 * the slices it copies; Clear resets rows, arena and the checksum time together.
 */
#include "dupfinder/rows/row_store.hpp"

#include "checksum/crc32.hpp"
#include "platform/path_parts.hpp"

namespace kit::dup {

// Each call appends, even for a text already present; the slice starts at the old end.
TextRef TextArena::Add(std::string_view text) {
  TextRef ref;
  ref.offset = bytes_.size();
  ref.length = text.size();
  bytes_.append(text);
  return ref;
}

uint64_t TextArena::AddArena(const TextArena& other) {
  const uint64_t shift = bytes_.size();
  bytes_.append(other.bytes_);
  return shift;
}

void TextArena::Clear() {
  bytes_.clear();
  // shrink_to_fit hands the buffer's memory back, not only its contents.
  bytes_.shrink_to_fit();
}

std::string RowStore::RowPath(const Row& row) const {
  std::string path;
  RowPath(row, path);
  return path;
}

void RowStore::RowPath(const Row& row, std::string& path) const {
  path.assign(Folder(row));
  path += kNativePaths.separator;
  path += Name(row);
}

std::string SizeText(int64_t size) { return std::to_string(size); }

std::string CrcCellText(const Row& row) { return row.has_crc ? CrcText(row.crc) : std::string(); }

std::string RowStore::CellText(const Row& row, int column) const {
  switch (column) {
    case kNameColumn: return std::string(Name(row));
    case kFolderColumn: return std::string(Folder(row));
    case kCrcColumn: return CrcCellText(row);
    case kSizeColumn: return SizeText(row.size);
    case kMarkColumn: return std::string(MarkText(row));
    default: return {};
  }
}

void RowStore::Append(const RowStore& other) {
  const uint64_t shift = texts.AddArena(other.texts);
  rows.reserve(rows.size() + other.rows.size());
  for (Row row : other.rows) {
    // Example: with 100 bytes already here, a name at offset 4 in `other` moves to 104.
    row.name.offset = row.name.offset + shift;
    row.folder.offset = row.folder.offset + shift;
    rows.push_back(row);
  }
}

void RowStore::Clear() {
  checksums_taken_ns = 0;
  rows.clear();
  rows.shrink_to_fit();
  texts.Clear();
}

}  // namespace kit::dup
