/*
 * Turns the find dialog's typed text into a SearchPattern and parses typed offsets. ParsePattern
 * rejects empty input, then branches on the kind. Hex digits become one single-byte unit per pair.
 * Windows-1251 text is encoded whole, then split into one unit per byte. UTF-8 text is decoded
 * into one unit per character. With ignore_case, CaseAlternatives appends each distinct encoding
 * of the character's other cases after its own bytes. Failures come back as user-facing UTF-8
 * messages in PatternParse instead of a pattern.
 */
#include "hexview/search_pattern.hpp"

#include <algorithm>

#include "hexview/case_folding.hpp"
#include "platform/cp1251.hpp"

namespace kit::hexview {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<uint64_t> Digits(std::string_view digits, unsigned base) {
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : digits) {
    const int digit = DigitValue(c);
    if (digit < 0 || digit >= static_cast<int>(base)) return std::nullopt;
    // Rejects the digit before overflow happens: value·base + digit fits 64 bits only while value
    // ≤ (UINT64_MAX − digit)/base. So "18446744073709551615" parses and "18446744073709551616"
    // gives nothing.
    if (value > (UINT64_MAX - static_cast<unsigned>(digit)) / base) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// The characters of well-formed UTF-8 (the text comes from the window's own fields);
// a malformed byte stands for itself as U+FFFD.
std::u32string Decode(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A byte in 0x80–0xBF cannot lead a sequence and gets −1. Otherwise the lead byte alone
    // decides how many continuation bytes follow.
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    // Also catches a sequence cut short at the end of the text. Only its lead byte is replaced,
    // and decoding resumes at the next byte.
    if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // The mask 0x3F >> extra keeps 0x1F, 0x0F or 0x07 of the lead for 1 to 3 extra bytes. For
    // example, D1 8F gives (0x11 << 6) | 0x0F = U+044F.
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// `own`, the bytes of `c`, then those of its other cases; `encode` gives a character's
// bytes, or nothing where the encoding has none.
template <typename Encode>
std::vector<std::string> CaseAlternatives(std::string own, char32_t c, Encode encode) {
  std::vector<std::string> alternatives{std::move(own)};
  for (const char32_t variant : CaseVariants(c)) {
    std::string bytes = encode(variant);
    // Leaves out a variant with no encoding or one equal to an earlier string, such as the
    // character's own bytes, so a unit lists only distinct strings.
    if (!bytes.empty() && std::find(alternatives.begin(), alternatives.end(), bytes) == alternatives.end())
      alternatives.push_back(std::move(bytes));
  }
  return alternatives;
}

PatternParse HexBytes(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == ' ' || c == '\t') continue;
    // Any character other than a hex digit or a blank rejects the whole text, and the message
    // quotes it as typed.
    if (DigitValue(c) < 0) return {std::nullopt, "«" + std::string(text) + "» — не шестнадцатеричные байты."};
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0)
    return {std::nullopt, "Нечётное число шестнадцатеричных цифр: «" + std::string(text) + "»."};
  SearchPattern pattern;
  for (size_t i = 0; i < digits.size(); i += 2)
    pattern.units.push_back(
        {std::string(1, static_cast<char>(DigitValue(digits[i]) * 16 + DigitValue(digits[i + 1])))});
  return {std::move(pattern), {}};
}

PatternParse Cp1251Text(std::string_view text, bool ignore_case) {
  // The whole text is encoded first so the message can list every character the code page lacks,
  // not only the first.
  const Cp1251Encoding encoded = Utf8ToCp1251(text);
  if (!encoded.ok()) {
    std::string missing;
    for (const char32_t c : encoded.unmapped) missing += Utf8Of(c);
    return {std::nullopt, "В кодировке Windows-1251 нет символов «" + missing + "»."};
  }
  SearchPattern pattern;
  const auto cp1251 = [](char32_t c) {
    Cp1251Encoding bytes = Utf8ToCp1251(Utf8Of(c));
    // Only a variant that encodes to exactly one byte is kept, so every alternative of a
    // Windows-1251 unit is one byte long.
    return bytes.ok() && bytes.bytes.size() == 1 ? std::move(bytes.bytes) : std::string();
  };
  for (const char byte : encoded.bytes) {
    // The byte is mapped back to its character so that character's case variants can be looked up.
    const char32_t c = Cp1251ToUnicode(static_cast<unsigned char>(byte));
    pattern.units.push_back(ignore_case ? CaseAlternatives(std::string(1, byte), c, cp1251)
                                        : std::vector{std::string(1, byte)});
  }
  return {std::move(pattern), {}};
}

PatternParse Utf8Text(std::string_view text, bool ignore_case) {
  SearchPattern pattern;
  for (const char32_t c : Decode(text)) {
    pattern.units.push_back(ignore_case ? CaseAlternatives(Utf8Of(c), c, Utf8Of) : std::vector{Utf8Of(c)});
  }
  return {std::move(pattern), {}};
}

}  // namespace

size_t SearchPattern::min_length() const {
  size_t length = 0;
  for (const auto& unit : units)
    length += std::min_element(unit.begin(), unit.end(), [](const std::string& a, const std::string& b) {
                return a.size() < b.size();
              })->size();
  return length;
}

size_t SearchPattern::max_length() const {
  size_t length = 0;
  for (const auto& unit : units)
    length += std::max_element(unit.begin(), unit.end(), [](const std::string& a, const std::string& b) {
                return a.size() < b.size();
              })->size();
  return length;
}

bool SearchPattern::matches_zeros() const {
  // Hex "00 00" qualifies, but "00 01" does not, because the second unit holds only 0x01.
  return std::all_of(units.begin(), units.end(), [](const std::vector<std::string>& unit) {
    return std::any_of(unit.begin(), unit.end(),
                       [](const std::string& bytes) { return bytes.find_first_not_of('\0') == std::string::npos; });
  });
}

PatternParse ParsePattern(std::string_view text, PatternKind kind, bool ignore_case) {
  if (text.empty()) return {std::nullopt, "Введите, что искать."};
  PatternParse parse;
  switch (kind) {
    case PatternKind::kHexBytes: parse = HexBytes(text); break;
    case PatternKind::kCp1251Text: parse = Cp1251Text(text, ignore_case); break;
    case PatternKind::kUtf8Text: parse = Utf8Text(text, ignore_case); break;
  }
  // Blank-only hex text such as "  " passes HexBytes with zero digits, an even count, and is
  // caught here as an empty pattern.
  if (parse.pattern && parse.pattern->units.empty()) return {std::nullopt, "Введите, что искать."};
  return parse;
}

std::optional<uint64_t> ParseOffset(std::string_view text) {
  text = Trimmed(text);
  // The prefix and suffix forms are tried in order, each needing a digit after stripping. "0x",
  // "$" or "h" alone fall through to decimal and fail there.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return Digits(text.substr(2), 16);
  if (text.size() > 1 && text[0] == '$') return Digits(text.substr(1), 16);
  if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H')) return Digits(text.substr(0, text.size() - 1), 16);
  return Digits(text, 10);
}

}  // namespace kit::hexview
