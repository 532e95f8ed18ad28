/*
 * Converts between Windows-1251 bytes and Unicode with one table of the characters for bytes
 * 0x80..0xFF. Decoding a byte indexes the table directly. Encoding computes the contiguous letter
 * block and searches the table only for the rest. Utf8ToCp1251 walks UTF-8 with NextChar, maps
 * each character through ByteOf and sorts it into bytes or unmapped. Utf8Of writes one code point
 * as UTF-8.
 */
#include "platform/cp1251.hpp"

#include <array>
#include <cstdint>

namespace kit {
namespace {

// Characters of the bytes 0x80..0xFF; 0 marks 0x98, which has none.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  //
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  //
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  //
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  //
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  //
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  //
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  //
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

constexpr char32_t kReplacement = 0xFFFD;

// Byte for a character, or -1.
int ByteOf(char32_t c) {
  if (c < 0x80) return static_cast<int>(c);
  // The code points U+0410..U+044F lie in order at bytes 0xC0..0xFF, so they are computed: U+0416
  // gives 0x0416 - 0x0410 + 0xC0 = 0xC6.
  if (c >= 0x0410 && c <= 0x044F) return static_cast<int>(c - 0x0410 + 0xC0);
  // The remaining characters are found by a linear search of the table's first 64 entries, which
  // are bytes 0x80..0xBF.
  for (int i = 0; i < 0x40; ++i)
    if (kHighHalf[i] != 0 && kHighHalf[i] == c) return 0x80 + i;
  return -1;
}

// Decodes one UTF-8 character at `at`, advancing it; U+FFFD for a malformed one.
char32_t NextChar(std::string_view s, size_t& at) {
  // Callers keep at < s.size(). The lead byte is consumed even when it is invalid, so a stray byte
  // yields one U+FFFD and decoding resumes after it.
  const auto lead = static_cast<unsigned char>(s[at++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  char32_t min = 0;
  // The lead byte's high bits give the number of continuation bytes and its payload bits. min is
  // the smallest code point that length may carry, used below to reject overlong forms; a
  // continuation byte or 0xF8..0xFF as lead is rejected here.
  if ((lead & 0xE0) == 0xC0)
    extra = 1, c = lead & 0x1F, min = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    extra = 2, c = lead & 0x0F, min = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    extra = 3, c = lead & 0x07, min = 0x10000;
  else
    return kReplacement;
  for (int i = 0; i < extra; ++i) {
    // A missing or non-continuation byte ends the character without being consumed, so it starts
    // the next character.
    if (at >= s.size() || (static_cast<unsigned char>(s[at]) & 0xC0) != 0x80) return kReplacement;
    c = (c << 6) | (static_cast<unsigned char>(s[at++]) & 0x3F);
  }
  // Overlong forms, values past U+10FFFF and surrogates give U+FFFD: C0 80 decodes to 0, which is
  // below min 0x80.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

}  // namespace

char32_t Cp1251ToUnicode(unsigned char byte) {
  if (byte < 0x80) return byte;
  // Bytes 0x80..0xFF index the table from 0, and 0x98 is the one entry holding 0.
  const char16_t c = kHighHalf[byte - 0x80];
  return c == 0 ? kReplacement : c;
}

// The length is chosen by the code point's size: U+0416 is below 0x800, so it becomes 0xC0|0x10 =
// 0xD0 followed by 0x80|0x16 = 0x96.
std::string Utf8Of(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

Cp1251Encoding Utf8ToCp1251(std::string_view utf8) {
  Cp1251Encoding result;
  // Each character takes at least one UTF-8 byte and gives at most one output byte, so the input
  // size is enough.
  result.bytes.reserve(utf8.size());
  for (size_t at = 0; at < utf8.size();) {
    const char32_t c = NextChar(utf8, at);
    // U+FFFD marks both malformed input and a real U+FFFD in the text; it has no Windows-1251 byte
    // in either case, so it is listed as unmapped.
    const int byte = c == kReplacement ? -1 : ByteOf(c);
    if (byte < 0)
      result.unmapped += c;
    else
      result.bytes += static_cast<char>(byte);
  }
  return result;
}

}  // namespace kit
