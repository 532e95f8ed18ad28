/*
 * Lays out one page of the byte view as text cells with pixel positions: per row an offset label,
 * then each byte as a character and as two hexadecimal digits. RowTexts joins those cells back
 * into one line per row for screen readers, and LabelDigits sizes the label column from the file's
 * last row.
 */
#include "hexview/page_cells.hpp"

#include "hexview/int_to_base_str.hpp"
#include "hexview/printable_char.hpp"
#include "hexview/row_rule.hpp"
#include "platform/cp1251.hpp"

namespace kit::hexview {

int LabelDigits(uint64_t file_size) {
  // The start of the last row: 497 bytes give (496 / 16) * 16 = 496, written "1F0", so 3 digits.
  // An empty file counts as row 0, which needs 1 digit.
  const uint64_t last_row = file_size > 0 ? (file_size - 1) / kBytesPerRow * kBytesPerRow : 0;
  return static_cast<int>(IntToBaseStr(last_row, 16).size());
}

std::vector<PageCell> PageCells(uint64_t file_size, uint64_t top_row, std::span<const unsigned char> page,
                                const PageOptions& options) {
  const int shift = options.column_shift;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<PageCell> cells;
  // Two cells per byte, plus one label for each full row.
  cells.reserve(page.size() * 2 + page.size() / kBytesPerRow);
  const uint64_t first = top_row * kBytesPerRow;
  // Page bytes at or past the file's end (the zero padding of a short read) get no cells; a top
  // row past the end gives an empty page.
  const uint64_t shown = file_size > first ? file_size - first : 0;
  for (size_t p = 0; p < page.size() && p < shown; ++p) {
    const int column = static_cast<int>(p % kBytesPerRow);
    const int y = kRowTop + kRowPitch * static_cast<int>(p / kBytesPerRow);
    // The label goes in before the row's first byte, so every row that holds a byte starts with
    // exactly one label.
    if (column == 0) cells.push_back({0, y, PageCell::kLabel, 0, Hex(first + p) + ":"});
    const unsigned char byte = page[p];
    // The range is half-open, so marked_first == marked_end marks nothing.
    const bool marked = first + p >= options.marked_first && first + p < options.marked_end;
    cells.push_back(
        {shift + kCharLeft + kCharPitch * column, y, PageCell::kChar, byte, Utf8Of(PrintableChar(byte)), marked});
    cells.push_back({shift + kHexLeft + kHexPitch * column, y, PageCell::kHex, byte,
                     std::string{kHex[byte >> 4], kHex[byte & 15]}, marked});
  }
  return cells;
}

std::vector<std::string> RowTexts(std::span<const PageCell> cells) {
  std::vector<std::string> rows;
  std::string hex;
  std::string chars;
  // Closes the row being collected by appending its hex digits and characters to the last label.
  // Before the first label there is no row, and this only clears.
  const auto end_row = [&] {
    if (!rows.empty()) rows.back() += hex + "  " + chars;
    hex.clear();
    chars.clear();
  };
  for (const PageCell& cell : cells) {
    switch (cell.kind) {
      case PageCell::kLabel:
        end_row();
        rows.push_back(cell.text);
        break;
      // Each value is led by a blank, so that a label and two bytes read "0x10: 41 42".
      case PageCell::kHex: hex += " " + cell.text; break;
      case PageCell::kChar: chars += cell.text; break;
    }
  }
  // The last row has no following label to close it.
  end_row();
  return rows;
}

}  // namespace kit::hexview
