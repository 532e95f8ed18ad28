#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit::hexview {

// The fixed layout of a page, in pixels of the view, by the top-left corner of each text.
inline constexpr int kRowTop = 5;
inline constexpr int kRowPitch = 15;
inline constexpr int kHexLeft = 100;
inline constexpr int kHexPitch = 25;
inline constexpr int kCharLeft = 520;
inline constexpr int kCharPitch = 10;
// The label column of the fixed layout holds labels of up to this many hexadecimal digits, those of
// files up to 1 TiB; each further digit moves both byte columns right by one digit's width.
inline constexpr int kDesignLabelDigits = 10;

// Digits of the largest offset label of a file: that of its last row.
int LabelDigits(uint64_t file_size);

struct PageCell {
  enum Kind { kLabel, kChar, kHex };
  int x;
  int y;
  Kind kind;
  unsigned char byte;   // the byte a character or hexadecimal cell shows
  std::string text;     // UTF-8
  bool marked = false;  // a byte of the highlight
};

// How a page is laid out beyond the fixed layout.
struct PageOptions {
  int column_shift = 0;       // both byte columns moved right, for labels wider than the fixed layout's
  uint64_t marked_first = 0;  // the highlighted bytes: [marked_first, marked_end)
  uint64_t marked_end = 0;
};

// The texts of a page that starts at `top_row`, in drawing order: for each row that
// holds at least one byte below `file_size`, its offset label "0x…:", then for each
// such byte its character and its two hexadecimal digits. `page` holds the bytes read
// for the page (16 per row, zeros where the read came back short).
std::vector<PageCell> PageCells(uint64_t file_size, uint64_t top_row, std::span<const unsigned char> page,
                                const PageOptions& options = {});

// The rows of a page's cells as text, for a screen reader, one a row that holds bytes:
// "0x10: 41 42 43  ABC", the label, the hexadecimal values and, after two blanks, the
// characters (UTF-8).
std::vector<std::string> RowTexts(std::span<const PageCell> cells);

}  // namespace kit::hexview
