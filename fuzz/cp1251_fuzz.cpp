// Windows-1251 text: bytes decode as the system's iconv decodes them and encode back to
// themselves; UTF-8 encodes to the byte of each character that has one and lists the others
// in order, as a strict UTF-8 decoder (iconv) reads the characters.
#include <iconv.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/check.hpp"
#include "platform/cp1251.hpp"

namespace {

// The whole input converted by iconv; nullopt when it refuses any of it.
std::optional<std::string> Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  FUZZ_CHECK(cd != reinterpret_cast<iconv_t>(-1));
  std::string out(in.size() * 4 + 16, '\0');
  char* in_at = const_cast<char*>(in.data());
  size_t in_left = in.size();
  char* out_at = out.data();
  size_t out_left = out.size();
  const size_t done = iconv(cd, &in_at, &in_left, &out_at, &out_left);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1) || in_left != 0) return std::nullopt;
  out.resize(out.size() - out_left);
  return out;
}

// Bytes decoded as the viewer decodes them, one character a byte.
std::string Decoded(std::string_view bytes) {
  std::string out;
  for (const char b : bytes) out += kit::Utf8Of(kit::Cp1251ToUnicode(static_cast<unsigned char>(b)));
  return out;
}

const std::map<char32_t, char>& ByteOfCharacter() {
  static const std::map<char32_t, char> table = [] {
    std::map<char32_t, char> t;
    for (int b = 0; b < 256; ++b) {
      if (b != 0x98) t[kit::Cp1251ToUnicode(static_cast<unsigned char>(b))] = static_cast<char>(b);
    }
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  // As Windows-1251 bytes. 0x98 has no character: U+FFFD, which encodes to no byte.
  std::string mapped;
  size_t unmapped_bytes = 0;
  for (char b : input) {
    if (static_cast<unsigned char>(b) == 0x98)
      ++unmapped_bytes;
    else
      mapped += b;
  }
  const std::string utf8 = Decoded(input);
  FUZZ_CHECK(Decoded(mapped) == Iconv("UTF-8", "CP1251", mapped));
  const kit::Cp1251Encoding back = kit::Utf8ToCp1251(utf8);
  FUZZ_CHECK(back.bytes == mapped);
  FUZZ_CHECK(back.unmapped == std::u32string(unmapped_bytes, U'\uFFFD'));

  // As UTF-8 text.
  const kit::Cp1251Encoding encoded = kit::Utf8ToCp1251(input);
  FUZZ_CHECK(encoded.bytes.size() + encoded.unmapped.size() <= input.size());
  FUZZ_CHECK(encoded.ok() == encoded.unmapped.empty());
  if (const auto utf32 = Iconv("UTF-32LE", "UTF-8", input)) {
    std::string bytes;
    std::u32string unmapped;
    for (size_t at = 0; at < utf32->size(); at += 4) {
      char32_t c;
      __builtin_memcpy(&c, utf32->data() + at, 4);
      const auto found = ByteOfCharacter().find(c);
      if (found == ByteOfCharacter().end())
        unmapped += c;
      else
        bytes += found->second;
    }
    FUZZ_CHECK(encoded.bytes == bytes);
    FUZZ_CHECK(encoded.unmapped == unmapped);
    if (unmapped.empty()) FUZZ_CHECK(Decoded(bytes) == input);
  }
  // The bytes it gives decode to characters it was given (every character once, as U+FFFD
  // stands only for what it could not read).
  FUZZ_CHECK(kit::Utf8ToCp1251(Decoded(encoded.bytes)).bytes == encoded.bytes);
  return 0;
}
