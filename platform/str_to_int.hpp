#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace kit {

// A text that is not an integer; what() is "'TEXT' is not a valid integer value".
class ConvertError : public std::runtime_error {
 public:
  explicit ConvertError(std::string_view text);
};

// Text to a signed 32-bit integer: optional leading blanks (spaces), an optional sign, then decimal
// digits or hexadecimal digits after "$", "x", "X", "0x" or "0X". A decimal value must fit the type;
// a hexadecimal one may use all 32 bits and is read as a bit pattern ("$FFFFFFFF" is -1). Nothing may
// follow the digits.
std::optional<int32_t> TryStrToInt(std::string_view text);

// As TryStrToInt, throwing ConvertError for a text it refuses.
int32_t StrToInt(std::string_view text);

}  // namespace kit
