/*
 * Writes unsigned values as digit strings in a base of up to 16, and as "0x"-prefixed hexadecimal
 * offsets.
 */
#include "hexview/int_to_base_str.hpp"

#include <algorithm>

namespace kit::hexview {

std::string IntToBaseStr(uint64_t value, unsigned base) {
  static constexpr char kBaseDigits[] = "0123456789ABCDEF";
  std::string digits;
  // The do-while gives at least one digit, so 0 gives "0"; digits come out least significant
  // first, which is why they are reversed.
  do {
    digits.push_back(kBaseDigits[value % base]);
    value /= base;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

std::string Hex(uint64_t value) { return "0x" + IntToBaseStr(value, 16); }

}  // namespace kit::hexview
