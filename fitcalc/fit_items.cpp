/*
 * Splits the items text into lines and reads the leading size on each line as an integer. It
 * checks the number of item lines against kMaxItems before it converts any size.
 */
#include "fitcalc/fit_items.hpp"

#include <string>

#include "platform/str_to_int.hpp"

namespace kit::fitcalc {

TooManyItemsError::TooManyItemsError(size_t line_count)
    : std::runtime_error("Слишком много элементов (" + std::to_string(line_count) + "): можно не больше " +
                         std::to_string(kMaxItems)) {}

std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // CR followed by LF counts as one break, and a lone CR or LF also counts as one. So
    // "a\r\nb\rc\n" gives "a", "b", "c", while "a\n\nb" keeps an empty middle line.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::vector<int32_t> ReadItems(std::string_view text) {
  std::vector<std::string_view> size_texts;
  for (std::string_view line : TextLines(text)) {
    // Only the space separates the size from the name; a tab stays part of the size text.
    const std::string_view size_text = line.substr(0, line.find(' '));
    if (size_text.empty()) break;
    size_texts.push_back(size_text);
  }
  // The count is checked before any conversion, so 101 item lines throw TooManyItemsError even
  // when one of their sizes is not a number.
  if (size_texts.size() > kMaxItems) throw TooManyItemsError(size_texts.size());

  std::vector<int32_t> sizes;
  sizes.reserve(size_texts.size());
  for (std::string_view size_text : size_texts) sizes.push_back(kit::StrToInt(size_text));
  return sizes;
}

}  // namespace kit::fitcalc
