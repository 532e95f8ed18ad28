#include "hexview/row_rule.hpp"

#include <cmath>

namespace kit::hexview {

int RowCountForHeight(int height) { return static_cast<int>(std::lround((height - 10.0) / 15.0)); }

uint64_t MaxTopRow(uint64_t file_size, int row_count) {
  // File sizes stay below 2^63, so the full rows fit a signed value with room to spare.
  const int64_t last = static_cast<int64_t>(file_size / kBytesPerRow) - row_count + 1;
  return last > 0 ? static_cast<uint64_t>(last) : 0;
}

}  // namespace kit::hexview
