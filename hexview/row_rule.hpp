#pragma once
#include <cstdint>

namespace kit::hexview {

inline constexpr int kBytesPerRow = 16;

// Rows a view of `height` pixels shows: (height - 10) / 15, rounded to the nearest
// integer (15 is the row pitch, the first row starts 5 pixels down). Below 18 pixels
// this is 0 or less.
int RowCountForHeight(int height);

// The last first-row of the scroll range: full rows - row_count + 1, at least 0, so
// that at the bottom the row after the last full one is the view's bottom row.
uint64_t MaxTopRow(uint64_t file_size, int row_count);

}  // namespace kit::hexview
