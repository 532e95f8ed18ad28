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
