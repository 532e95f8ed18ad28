#include "filecipher/cipher_key.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kit::filecipher {
namespace {

TEST(CipherKey, TypedTextBecomesWindows1251Bytes) {
  EXPECT_EQ(CipherKeyFromText("ZQX").bytes, "ZQX");
  EXPECT_EQ(CipherKeyFromText("k").bytes, "k");
  // One byte per Cyrillic letter: К л ю ч Ё ё.
  EXPECT_EQ(CipherKeyFromText("КлючЁё").bytes, "\xCA\xEB\xFE\xF7\xA8\xB8");
  EXPECT_EQ(CipherKeyFromText(std::string(255, 'a')).bytes, std::string(255, 'a'));
}

TEST(CipherKey, KeysTheCipherCannotTakeAreRefused) {
  const CipherKey empty = CipherKeyFromText("");
  EXPECT_FALSE(empty.ok());
  EXPECT_TRUE(empty.bytes.empty());

  const CipherKey unmapped = CipherKeyFromText("ключ☺ß☺");
  EXPECT_FALSE(unmapped.ok());
  EXPECT_TRUE(unmapped.bytes.empty());
  EXPECT_NE(unmapped.problem.find("«☺» «ß»"), std::string::npos) << unmapped.problem;
  // What shows no mark of its own is named by its code: a combining breve, a C1 control.
  EXPECT_EQ(CipherKeyFromText("ключ\u0306\u0098").problem,
            "В ключе есть символы, которых нет в кодировке Windows-1251: U+0306 U+0098");
  // 130 emoji are 130 characters (though 520 UTF-8 bytes and 260 UTF-16 units): what keeps
  // them from being a key is the code page.
  std::string emoji;
  for (int i = 0; i < 130; ++i) emoji += "😀";
  EXPECT_EQ(CipherKeyFromText(emoji).problem, "В ключе есть символы, которых нет в кодировке Windows-1251: «😀»");

  EXPECT_FALSE(CipherKeyFromText(std::string(256, 'a')).ok());
  EXPECT_FALSE(CipherKeyFromText("a\xD0").ok());  // not UTF-8 at all
}

TEST(CipherKey, DefaultKeyIsASetting) {
  unsetenv("FILECIPHER_DEFAULT_KEY");
  EXPECT_EQ(DefaultKeyText(), "ZQX");
  setenv("FILECIPHER_DEFAULT_KEY", "секрет", 1);
  EXPECT_EQ(DefaultKeyText(), "секрет");
  unsetenv("FILECIPHER_DEFAULT_KEY");
}

}  // namespace
}  // namespace kit::filecipher
