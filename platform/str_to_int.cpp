#include "platform/str_to_int.hpp"

#include <string>

namespace kit {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Digits up to the end of the text in the given base; nullopt when there are none, when any other
// character follows, or when the value exceeds `limit`.
std::optional<uint32_t> Digits(std::string_view text, uint32_t base, uint64_t limit) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = HexDigit(c);
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) return std::nullopt;
    value = value * base + static_cast<uint32_t>(digit);
    if (value > limit) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::string NotAnIntegerMessage(std::string_view text) {
  std::string message = "'";
  message.append(text).append("' is not a valid integer value");
  return message;
}

}  // namespace

ConvertError::ConvertError(std::string_view text) : std::runtime_error(NotAnIntegerMessage(text)) {}

std::optional<int32_t> TryStrToInt(std::string_view text) {
  size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return std::nullopt;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  const std::string_view rest = text.substr(i);

  std::optional<uint32_t> magnitude;
  if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) {
    magnitude = Digits(rest.substr(1), 16, UINT32_MAX);
  } else if (rest.starts_with("0x") || rest.starts_with("0X")) {
    magnitude = Digits(rest.substr(2), 16, UINT32_MAX);
  } else {
    magnitude = Digits(rest, 10, negative ? uint64_t{INT32_MAX} + 1 : uint64_t{INT32_MAX});
  }
  if (!magnitude) return std::nullopt;
  // Conversion to the signed type wraps, which gives hexadecimal patterns their 32-bit meaning.
  return static_cast<int32_t>(negative ? 0u - *magnitude : *magnitude);
}

int32_t StrToInt(std::string_view text) {
  if (auto value = TryStrToInt(text)) return *value;
  throw ConvertError(text);
}

}  // namespace kit
