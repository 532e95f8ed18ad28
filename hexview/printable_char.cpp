/*
 * Picks the displayed character for a byte: two substitutions are checked first, then the
 * Windows-1251 table.
 */
#include "hexview/printable_char.hpp"

#include "platform/cp1251.hpp"

namespace kit::hexview {

char32_t PrintableChar(unsigned char byte) {
  if (byte < 0x20) return U'.';
  if (byte == 0xAD) return U'-';
  return Cp1251ToUnicode(byte);
}

}  // namespace kit::hexview
