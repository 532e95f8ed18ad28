#include "page_cells.hpp"

#include "int_to_base_str.hpp"
#include "platform/cp1251.hpp"
#include "printable_char.hpp"
#include "row_rule.hpp"

namespace kit::hexview {

std::vector<PageCell> PageCells(uint64_t file_size, uint64_t top_row, std::span<const unsigned char> page) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::vector<PageCell> cells;
  cells.reserve(page.size() * 2 + page.size() / kBytesPerRow);
  const uint64_t first = top_row * kBytesPerRow;
  const uint64_t shown = file_size > first ? file_size - first : 0;
  for (size_t p = 0; p < page.size() && p < shown; ++p) {
    const int column = static_cast<int>(p % kBytesPerRow);
    const int y = kRowTop + kRowPitch * static_cast<int>(p / kBytesPerRow);
    if (column == 0) cells.push_back({0, y, PageCell::kLabel, 0, "0x" + IntToBaseStr(first + p, 16) + ":"});
    const unsigned char byte = page[p];
    cells.push_back({kCharLeft + kCharPitch * column, y, PageCell::kChar, byte, Utf8Of(PrintableChar(byte))});
    cells.push_back(
        {kHexLeft + kHexPitch * column, y, PageCell::kHex, byte, std::string{kHex[byte >> 4], kHex[byte & 15]}});
  }
  return cells;
}

}  // namespace kit::hexview
