#pragma once
#include <string>
#include <string_view>

namespace kit::filecipher {

// The key as the cipher takes it: one Windows-1251 byte per character of the typed text,
// or why the text cannot be a key (then `problem` holds the message for the user).
struct CipherKey {
  std::string bytes;
  std::string problem;
  bool ok() const { return problem.empty(); }
};

// The key for a typed text (UTF-8): 1 to 255 characters, each with a Windows-1251 byte.
CipherKey CipherKeyFromText(std::string_view utf8);

// The key the window starts with: FILECIPHER_DEFAULT_KEY when it is set, else "ZQX".
std::string DefaultKeyText();

}  // namespace kit::filecipher
