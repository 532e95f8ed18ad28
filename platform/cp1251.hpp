#pragma once
#include <string>
#include <string_view>

namespace kit {

// The character a Windows-1251 byte stands for; U+FFFD for 0x98, which has none.
char32_t Cp1251ToUnicode(unsigned char byte);

struct Cp1251Encoding {
  std::string bytes;        // one byte per character that has one
  std::u32string unmapped;  // characters without a Windows-1251 byte, in order
  bool ok() const { return unmapped.empty(); }
};

// UTF-8 text as Windows-1251 bytes. Characters without a byte (and malformed
// UTF-8, as U+FFFD) are left out of `bytes` and listed in `unmapped`.
Cp1251Encoding Utf8ToCp1251(std::string_view utf8);

// UTF-8 for one character.
std::string Utf8Of(char32_t c);

}  // namespace kit
