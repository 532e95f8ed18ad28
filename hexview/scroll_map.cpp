/*
 * Maps the scroll bar's int positions to 64-bit rows. The mapping is one to one up to INT_MAX rows
 * and scales with rounding beyond that, and out-of-range input is clamped to the ends.
 */
#include "hexview/scroll_map.hpp"

namespace kit::hexview {
namespace {

using Wide = unsigned __int128;

// round(value * numerator / denominator) for a non-zero denominator.
uint64_t Scale(uint64_t value, uint64_t numerator, uint64_t denominator) {
  // The 128-bit product cannot overflow because both factors are below 2^64. For example, row 2^31
  // of 2^32 rows gives round(2^31·INT_MAX/2^32) = 2^30.
  return static_cast<uint64_t>((Wide{value} * numerator + denominator / 2) / denominator);
}

}  // namespace

int ScrollMap::PositionOf(uint64_t row) const {
  if (row >= max_row_) return maximum();
  if (!proportional()) return static_cast<int>(row);
  return static_cast<int>(Scale(row, kMaxPositions, max_row_));
}

uint64_t ScrollMap::RowAt(int position) const {
  if (position <= 0) return 0;
  if (position >= maximum()) return max_row_;
  if (!proportional()) return static_cast<uint64_t>(position);
  return Scale(static_cast<uint64_t>(position), max_row_, kMaxPositions);
}

}  // namespace kit::hexview
