#pragma once
#include <climits>
#include <cstdint>

namespace kit::hexview {

// The scroll bar's int positions against rows counted in 64 bits. While the rows fit,
// position and row are the same number; beyond that the bar's whole range is spread
// proportionally over the rows, its ends standing for the first and the last row.
class ScrollMap {
 public:
  static constexpr int kMaxPositions = INT_MAX;

  explicit ScrollMap(uint64_t max_row = 0) : max_row_(max_row) {}

  uint64_t max_row() const { return max_row_; }
  int maximum() const { return max_row_ > kMaxPositions ? kMaxPositions : static_cast<int>(max_row_); }
  bool proportional() const { return max_row_ > kMaxPositions; }

  // The nearest position for a row (rows past the end give the maximum).
  int PositionOf(uint64_t row) const;
  // The nearest row for a position (positions outside the range are clamped).
  uint64_t RowAt(int position) const;

 private:
  uint64_t max_row_;
};

}  // namespace kit::hexview
