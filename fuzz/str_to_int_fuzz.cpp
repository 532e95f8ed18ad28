// Typed numbers: TryStrToInt agrees on every text with a slow reference written from the
// rule, StrToInt throws exactly where it refuses, and every int32 reads back from the
// texts that write it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "platform/str_to_int.hpp"

namespace {

bool IsDigitOf(char c, int base) {
  if (c >= '0' && c <= '9') return true;
  return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// Leading spaces, a sign, a prefix, digits: each step taken from the text in turn, the value
// built in 128 bits from the digits with leading zeros set aside.
std::optional<int32_t> Reference(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  } else if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i += 1;
  }
  std::string_view digits = text.substr(i);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (!IsDigitOf(c, base)) return std::nullopt;
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > 12) return std::nullopt;
  unsigned __int128 value = 0;
  for (char c : digits) value = value * base + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  if (base == 16) {
    if (value > 0xFFFFFFFFu) return std::nullopt;
    const uint32_t bits = static_cast<uint32_t>(value);
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  if (value > (negative ? 2147483648u : 2147483647u)) return std::nullopt;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

void CheckText(std::string_view text) {
  const std::optional<int32_t> expected = Reference(text);
  FUZZ_CHECK(kit::TryStrToInt(text) == expected);
  try {
    const int32_t value = kit::StrToInt(text);
    FUZZ_CHECK(expected && value == *expected);
  } catch (const kit::ConvertError& e) {
    FUZZ_CHECK(!expected);
    // what() is a C string: a NUL in the text ends the message there (as it ends the error box's text).
    const std::string message = "'" + std::string(text) + "' is not a valid integer value";
    FUZZ_CHECK(std::strcmp(e.what(), message.c_str()) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckText(text);

  if (size >= 4) {
    int32_t value;
    __builtin_memcpy(&value, data, 4);
    const uint32_t bits = static_cast<uint32_t>(value);
    char buffer[32];
    for (const char* form : {"%d", "  %d", "+%d"}) {
      if (form[0] == '+' && value < 0) continue;
      std::snprintf(buffer, sizeof buffer, form, value);
      FUZZ_CHECK(kit::TryStrToInt(buffer) == value);
    }
    for (const char* form : {"$%X", "0x%08x", "x%x", "X%X", "0X%x", "+$%x"}) {
      std::snprintf(buffer, sizeof buffer, form, bits);
      FUZZ_CHECK(kit::TryStrToInt(buffer) == value);
    }
    // A minus before a hexadecimal pattern negates it in 32 bits.
    std::snprintf(buffer, sizeof buffer, "-$%X", bits);
    FUZZ_CHECK(kit::TryStrToInt(buffer) == static_cast<int32_t>(0u - bits));
  }
  return 0;
}
