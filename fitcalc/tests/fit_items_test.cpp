/*
 * Tests how the items text is read: splitting at LF, CRLF and CR, taking each size from the text
 * before a line's first blank, ending at an empty or blank-led line, quoting bad size text in the
 * error, and refusing more than kMaxItems lines as a whole.
 */
#include "fitcalc/fit_items.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/str_to_int.hpp"

namespace kit::fitcalc {
namespace {

TEST(TextLines, SplitsAtEveryKindOfLineBreak) {
  struct Case {
    const char* text;
    std::vector<std::string_view> lines;
  };
  // A final break adds no empty line, but "\r\n" after "\n" leaves one between, so CRLF counts as
  // a single break.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"\n", {""}},
      {"a\nb", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(TextLines(c.text), c.lines) << c.text;
}

TEST(ReadItems, SizeIsTheTextBeforeTheFirstBlank) {
  struct Case {
    const char* text;
    std::vector<int32_t> sizes;
  };
  // '$10' reads as hexadecimal 16.
  const Case cases[] = {
      {"100 диск1\n500 диск2\n4100 диск3\n0", {100, 500, 4100, 0}},
      {"4500", {4500}},
      {"7 a  b c", {7}},
      {"$10 hex\n-3 negative", {16, -3}},
      {"1\r\n2\r\n", {1, 2}},
      {"1\n2\n\n3", {1, 2}},     // an empty line ends the items
      {"1\n 2\nnot read", {1}},  // so does a line that begins with a blank
      {"", {}},
      {" 1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadItems(c.text), c.sizes) << c.text;
}

TEST(ReadItems, BadSizeTextNamesTheSizeText) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A tab is no separator: the quoted text runs up to the first blank.
  const Case cases[] = {
      {"диск1 100", "'диск1' is not a valid integer value"},
      {"1\n100\tдиск", "'100\tдиск' is not a valid integer value"},
      {"1\n2x", "'2x' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    try {
      ReadItems(c.text);
      // Reached only when ReadItems returns instead of throwing ConvertError.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const kit::ConvertError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// Builds `count` copies of `line`, each ended by a line break.
std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

TEST(ReadItems, HoldsAtMostAHundredItems) {
  EXPECT_EQ(ReadItems(Lines(kMaxItems, "1 x")).size(), size_t{kMaxItems});
  // Lines after the empty line do not count toward the limit.
  EXPECT_EQ(ReadItems(Lines(kMaxItems, "1") + "\n" + Lines(50, "1")).size(), size_t{kMaxItems});
  // Refused as a whole, before any size text is converted.
  for (const std::string& text : {Lines(kMaxItems + 1, "1"), Lines(kMaxItems, "1") + "bad\n" + Lines(30, "1")}) {
    try {
      ReadItems(text);
      ADD_FAILURE() << "no error";
    } catch (const TooManyItemsError& e) {
      // Checks only that the message mentions the limit of 100.
      EXPECT_NE(std::string(e.what()).find("100"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace kit::fitcalc
