#pragma once

namespace kit::hexview {

// The character the character column shows for a byte: "." for 0x00..0x1F, "-" for
// the soft hyphen 0xAD, otherwise the byte's Windows-1251 character (U+FFFD for the
// unassigned 0x98).
char32_t PrintableChar(unsigned char byte);

}  // namespace kit::hexview
