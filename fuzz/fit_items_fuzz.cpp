// The fit calculator's items text: the lines and the item sizes agree with a reading of the
// text character by character, errors included.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fitcalc/fit_items.hpp"
#include "fuzz/check.hpp"
#include "platform/str_to_int.hpp"

namespace {

// Splits on CR, LF or a CR LF pair, each break ending a line even when it is empty, so "a\n\nb"
// gives "a", "" and "b".
std::vector<std::string> ReferenceLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun that no break has ended yet
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      open = false;
      // A CR followed by LF is one break; without the skip, "a\r\nb" would give an extra empty
      // line between "a" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  // Only a character sets `open`, so a text ending in a break adds no empty last line: "a\n" gives
  // the one line "a".
  if (open) lines.push_back(line);
  return lines;
}

struct TooMany {};
struct BadSize {
  std::string text;
};
using Outcome = std::variant<std::vector<int32_t>, TooMany, BadSize>;

// A size text is a line's characters before its first space; the first empty one (an empty line,
// or one starting with a space) ends the list. For example, "5 x\n\n7" gives the sizes {5}, and
// "7" is never read.
Outcome Reference(std::string_view text) {
  std::vector<std::string> size_texts;
  for (const std::string& line : ReferenceLines(text)) {
    std::string size_text;
    for (char c : line) {
      if (c == ' ') break;
      size_text += c;
    }
    if (size_text.empty()) break;
    size_texts.push_back(size_text);
  }
  // The count is tested before any conversion, so a text with too many items and a bad size gives
  // TooMany.
  if (size_texts.size() > kit::fitcalc::kMaxItems) return TooMany{};
  std::vector<int32_t> sizes;
  for (const std::string& size_text : size_texts) {
    const auto value = kit::TryStrToInt(size_text);
    // The first size text that fails, in line order, is the one the error must name.
    if (!value) return BadSize{size_text};
    sizes.push_back(*value);
  }
  return sizes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> lines = kit::fitcalc::TextLines(text);
  const std::vector<std::string> expected_lines = ReferenceLines(text);
  FUZZ_CHECK(lines.size() == expected_lines.size());
  for (size_t i = 0; i < lines.size(); ++i) FUZZ_CHECK(lines[i] == expected_lines[i]);

  const Outcome expected = Reference(text);
  // ReadItems must return exactly the reference sizes or throw the error matching the reference
  // outcome; any other exception leaves the fuzzer.
  try {
    const std::vector<int32_t> sizes = kit::fitcalc::ReadItems(text);
    FUZZ_CHECK(std::holds_alternative<std::vector<int32_t>>(expected));
    FUZZ_CHECK(sizes == std::get<std::vector<int32_t>>(expected));
  } catch (const kit::fitcalc::TooManyItemsError&) {
    FUZZ_CHECK(std::holds_alternative<TooMany>(expected));
  } catch (const kit::ConvertError& e) {
    FUZZ_CHECK(std::holds_alternative<BadSize>(expected));
    const std::string message = "'" + std::get<BadSize>(expected).text + "' is not a valid integer value";
    FUZZ_CHECK(std::strcmp(e.what(), message.c_str()) == 0);  // as C strings: a NUL ends both
  }
  return 0;
}
