/*
 * Checks TryStrToInt and StrToInt against texts each must accept or refuse, and the message
 * ConvertError carries.
 */
#include "platform/str_to_int.hpp"

#include <gtest/gtest.h>

namespace kit {
namespace {

struct Good {
  const char* text;
  int32_t value;
};

TEST(StrToInt, AcceptedTexts) {
  // "-$FFFFFFFF" gives 1 because negating the 32-bit pattern wraps. Leading zeros never overflow,
  // since only the value is limited.
  const Good cases[] = {
      {"0", 0},
      {"4500", 4500},
      {"007", 7},
      {"   12", 12},
      {"+12", 12},
      {"-12", -12},
      {"-0", 0},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"00000000000000000000002147483647", INT32_MAX},
      {"$ff", 255},
      {"xFF", 255},
      {"X1a", 26},
      {"0x10", 16},
      {"0X7fffffff", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$0000000000ff", 255},
      {"-$10", -16},
      {"+0x10", 16},
      {"-$FFFFFFFF", 1},
      {"-$80000000", INT32_MIN},
      {"  -x1", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TryStrToInt(c.text), c.value) << c.text;
    EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
  }
}

TEST(StrToInt, RefusedTexts) {
  // Refused texts include blanks other than spaces, trailing blanks, a sign after the prefix,
  // decimal values past the int32 range, hexadecimal values past 32 bits and a fullwidth digit.
  const char* cases[] = {
      "",    " ",          "-",           "+",           "$",          "0x",          "x",   "12 ",    "1 2",   "- 1",
      "--1", "+-1",        "\t1",         "1\n",         "12a",        "abc",         "1.5", "1e3",    "0x1g",  "$-1",
      "0$1", "2147483648", "-2147483649", "99999999999", "$100000000", "0x1FFFFFFFF", "１",  "4100\r", "диск1",
  };
  for (const char* text : cases) EXPECT_EQ(TryStrToInt(text), std::nullopt) << text;
}

TEST(StrToInt, ErrorMessageQuotesTheWholeText) {
  // FAIL after the call catches a text that is wrongly accepted; the message keeps the leading
  // blank.
  try {
    StrToInt(" 12 диск");
    FAIL() << "no error";
  } catch (const ConvertError& e) {
    EXPECT_STREQ(e.what(), "' 12 диск' is not a valid integer value");
  }
}

}  // namespace
}  // namespace kit
