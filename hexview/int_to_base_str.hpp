#pragma once
#include <cstdint>
#include <string>

namespace kit::hexview {

// The digits of `value` in `base` (2 to 16), most significant first, from
// "0123456789ABCDEF", without leading zeros or prefix; 0 gives "0".
std::string IntToBaseStr(uint64_t value, unsigned base);

}  // namespace kit::hexview
