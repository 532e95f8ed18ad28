// The hex view's numbers on 64-bit extremes: the size line against texts made with 128-bit
// arithmetic and std::to_chars, the row rule against integer rounding, and the scroll map's
// ends, order and round trips for any row count.
#include <fuzzer/FuzzedDataProvider.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>

#include "fuzz/check.hpp"
#include "hexview/int_to_base_str.hpp"
#include "hexview/row_rule.hpp"
#include "hexview/scroll_map.hpp"
#include "hexview/size_line.hpp"

namespace {

using kit::hexview::ScrollMap;
using Wide = unsigned __int128;

// Values at the edges: near UINT64_MAX, 2^63, INT_MAX or a power of two, small values, or any
// value. `near` shifts each by 0 to 3, and case 3 with shift 0 wraps, so 1 - 2 + 0 gives
// UINT64_MAX.
uint64_t Extreme(FuzzedDataProvider& input) {
  const uint64_t near = input.ConsumeIntegralInRange<uint64_t>(0, 3);
  switch (input.ConsumeIntegralInRange(0, 7)) {
    case 0: return UINT64_MAX - near;
    case 1: return (uint64_t{1} << 63) - 2 + near;
    case 2: return uint64_t{INT_MAX} - 2 + near;
    case 3: return (uint64_t{1} << input.ConsumeIntegralInRange(0, 63)) - 2 + near;
    case 4: return input.ConsumeIntegralInRange<uint64_t>(0, 3000);
    default: return input.ConsumeIntegral<uint64_t>();
  }
}

std::string ToChars(uint64_t value, int base) {
  char buffer[80];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, base);
  std::string text(buffer, result.ptr);
  // std::to_chars writes lower-case letters; only they are at or above 'a', so digits stay as they
  // are.
  for (char& c : text) c = static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
  return text;
}

// Below 1024 the line shows bytes alone; otherwise it shows KB below 2^20, MB below 2^30 and GB
// above that, with one decimal. For 1536: tenths = (30720 + 1024) >> 11 = 15, giving "1" separator
// "5 КБ".
std::string ReferenceSizeLine(uint64_t size, const std::string& separator) {
  const std::string tail = "(0x" + ToChars(size, 16) + ")";
  const std::string decimal = std::to_string(size);
  if (size < 1024) return "Размер файла:" + decimal + " Б " + tail;
  const int shift = size < (uint64_t{1} << 20) ? 10 : size < (uint64_t{1} << 30) ? 20 : 30;
  const char* unit = shift == 10 ? " КБ " : shift == 20 ? " МБ " : " ГБ ";
  // Tenths of the unit, half away from zero: floor((20 * size + unit) / (2 * unit)).
  const Wide tenths = (Wide{size} * 20 + (Wide{1} << shift)) >> (shift + 1);
  // The tenths are built in 128 bits because size times 20 overflows 64 bits for large sizes.
  return "Размер файла:" + std::to_string(static_cast<uint64_t>(tenths / 10)) + separator +
         std::to_string(static_cast<unsigned>(tenths % 10)) + unit + "(" + decimal + " Б) " + tail;
}

// (height - 10) / 15, rounded half away from zero, in 64 bits so that INT_MIN - 10 cannot
// overflow. Height 18 gives n = 8 and (16 + 15) / 30 = 1; height 2 gives -1.
int ReferenceRowCount(int height) {
  const int64_t n = int64_t{height} - 10;
  const int64_t rounded = ((n < 0 ? -n : n) * 2 + 15) / 30;
  return static_cast<int>(n < 0 ? -rounded : rounded);
}

void CheckScrollMap(uint64_t max_row, uint64_t row, int position) {
  const ScrollMap map(max_row);
  const int maximum = map.maximum();
  // Positions are ints, so the scroll range is max_row capped at INT_MAX.
  FUZZ_CHECK(static_cast<uint64_t>(maximum) == std::min<uint64_t>(max_row, INT_MAX));
  FUZZ_CHECK(map.PositionOf(0) == 0 && map.RowAt(0) == 0);
  FUZZ_CHECK(map.PositionOf(max_row) == maximum && map.RowAt(maximum) == max_row);
  // Out-of-range inputs saturate: rows past max_row and positions past the maximum go to the ends,
  // and negative positions go to row 0.
  FUZZ_CHECK(map.PositionOf(UINT64_MAX) == maximum && map.RowAt(INT_MAX) == max_row && map.RowAt(INT_MIN) == 0);

  const int p = map.PositionOf(row);
  FUZZ_CHECK(p >= 0 && p <= maximum);
  // Guarded so that row + 1 cannot wrap to 0 and break the order check.
  if (row < UINT64_MAX) FUZZ_CHECK(map.PositionOf(row + 1) >= p);
  const uint64_t r = map.RowAt(position);
  FUZZ_CHECK(r <= max_row);
  if (position < INT_MAX) FUZZ_CHECK(map.RowAt(position + 1) >= r);

  const int clamped = position < 0 ? 0 : position > maximum ? maximum : position;
  const uint64_t row_in_range = std::min(row, max_row);
  if (!map.proportional()) {
    // Without proportional mapping, both directions are the identity within range.
    FUZZ_CHECK(p == static_cast<int>(row_in_range));
    FUZZ_CHECK(r == static_cast<uint64_t>(clamped));
  } else {
    // Rows are denser than positions: position to row and back is exact, and row to position
    // and back lands within half a position's worth of rows.
    FUZZ_CHECK(map.PositionOf(r) == clamped);
    const uint64_t back = map.RowAt(p);
    const uint64_t off = back > row_in_range ? back - row_in_range : row_in_range - back;
    // Tolerance example: max_row = 2^40 gives 2^40 / INT_MAX = 512, then 512 / 2 + 1 = 257 rows.
    FUZZ_CHECK(off <= max_row / INT_MAX / 2 + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const uint64_t file_size = Extreme(input);
  const std::string separator = input.ConsumeBool() ? "," : ".";
  FUZZ_CHECK(kit::hexview::SizeLine(file_size, separator) == ReferenceSizeLine(file_size, separator));
  const unsigned base = input.ConsumeIntegralInRange(2u, 16u);
  FUZZ_CHECK(kit::hexview::IntToBaseStr(file_size, base) == ToChars(file_size, static_cast<int>(base)));

  // Half the time the height is any int, INT_MIN included.
  const int height = input.ConsumeBool() ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange(-40, 2000);
  const int rows = kit::hexview::RowCountForHeight(height);
  FUZZ_CHECK(rows == ReferenceRowCount(height));
  const Wide full_rows = file_size / kit::hexview::kBytesPerRow;
  // Signed 128-bit arithmetic lets a negative or large row count go below zero, which clamps to 0.
  // For example, 100 full rows and 30 rows give 71, and -5 rows give 106.
  const __int128 last = static_cast<__int128>(full_rows) - rows + 1;
  FUZZ_CHECK(kit::hexview::MaxTopRow(file_size, rows) == (last > 0 ? static_cast<uint64_t>(last) : 0));

  const uint64_t max_row = Extreme(input);
  // The row is half the time within [0, max_row], otherwise an edge value that may lie beyond it.
  const uint64_t row = input.ConsumeBool() ? Extreme(input) : input.ConsumeIntegralInRange<uint64_t>(0, max_row);
  const int position = input.ConsumeBool() ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange(0, INT_MAX);
  CheckScrollMap(max_row, row, position);
  // The second check uses the top-row limit derived for this file size and height.
  CheckScrollMap(kit::hexview::MaxTopRow(file_size, rows), row, position);
  return 0;
}
