#pragma once
#include <cstdint>
#include <string>

namespace kit::hexview {

// The digits of `value` in `base` (2 to 16), most significant first, from
// "0123456789ABCDEF", without leading zeros or prefix; 0 gives "0".
std::string IntToBaseStr(uint64_t value, unsigned base);

// An offset or a size as the viewer writes it in hexadecimal: "0x" and its digits, 496 as "0x1F0".
std::string Hex(uint64_t value);

}  // namespace kit::hexview
