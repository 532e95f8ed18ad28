/*
 * Turns typed key text into the cipher's key bytes. It checks in order that the text is non-empty,
 * encodes into Windows-1251, and fits kMaxKeyBytes; the first check that fails fills `problem` and
 * leaves `bytes` empty.
 */
#include "filecipher/cipher_key.hpp"

#include <cstdlib>

#include "filecipher/rc4.hpp"
#include "platform/cp1251.hpp"
#include "platform/shown_char.hpp"

namespace kit::filecipher {

CipherKey CipherKeyFromText(std::string_view utf8) {
  CipherKey key;
  if (utf8.empty()) {
    key.problem = "Введите ключ шифрования";
    return key;
  }
  Cp1251Encoding encoded = Utf8ToCp1251(utf8);
  if (!encoded.ok()) {
    std::u32string listed;
    // Lists each unmapped character once, in first-seen order: unmapped Ω, λ, Ω gives " Ω λ".
    for (const char32_t c : encoded.unmapped)
      if (listed.find(c) == std::u32string::npos) listed += c;
    key.problem = "В ключе есть символы, которых нет в кодировке Windows-1251:";
    for (const char32_t c : listed) {
      key.problem += ' ';
      key.problem += ShownChar(c);
    }
    return key;
  }
  // Windows-1251 uses one byte per character, so this byte count is also the character count.
  if (encoded.bytes.size() > kMaxKeyBytes) {
    key.problem = "Ключ длиннее " + std::to_string(kMaxKeyBytes) + " символов";
    return key;
  }
  key.bytes = std::move(encoded.bytes);
  return key;
}

std::string DefaultKeyText() {
  const char* configured = std::getenv("FILECIPHER_DEFAULT_KEY");
  // A variable set to an empty value yields an empty string, not the fallback.
  return configured != nullptr ? configured : "ZQX";
}

}  // namespace kit::filecipher
