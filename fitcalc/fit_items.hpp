#pragma once
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kit::fitcalc {

// The item table and the chosen list hold this many entries.
constexpr int kMaxItems = 100;

// More item lines than the table holds; nothing is read.
class TooManyItemsError : public std::runtime_error {
 public:
  explicit TooManyItemsError(size_t line_count);
};

// The lines of a multi-line text, split at line breaks (LF, CR LF or CR); a text that ends with a
// line break has no empty line after it.
std::vector<std::string_view> TextLines(std::string_view text);

// The item sizes of the items text, one item a line: a size, then optionally a blank and a name.
// Reading stops at the first line that is empty or begins with a blank. Throws kit::ConvertError
// for a size that is not an integer and TooManyItemsError for more than kMaxItems item lines.
std::vector<int32_t> ReadItems(std::string_view text);

}  // namespace kit::fitcalc
