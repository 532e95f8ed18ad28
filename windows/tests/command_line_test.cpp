#include "platform/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
  std::u16string text;
  std::vector<std::u16string> args;
};

TEST(SplitCommandLine, QuoteAndBlankRules) {
  const Case cases[] = {
      {u"", {}},
      {u"prog.exe", {u"prog.exe"}},
      {u"\"C:\\Program Files\\kit\\prog.exe\" a b", {u"C:\\Program Files\\kit\\prog.exe", u"a", u"b"}},
      // Every character from 1 to 32 separates, and runs of them count as one.
      {u"p \t\r\n\x01\x1f a  b", {u"p", u"a", u"b"}},
      // Quotes group blanks and are dropped, also in the middle of an argument.
      {u"p \"D:\\my files\\x.txt\" ab\"c d\"e", {u"p", u"D:\\my files\\x.txt", u"abc de"}},
      // No escape character: a quoted path ending in a backslash keeps it.
      {u"p \"D:\\dir\\\" next", {u"p", u"D:\\dir\\", u"next"}},
      {u"p a\\\"b c\"", {u"p", u"a\\b c"}},
      // An unclosed quote runs to the end.
      {u"p \"open to the end", {u"p", u"open to the end"}},
      // A pair of quotes at the start of an argument is skipped, not an empty argument.
      {u"p \"\"a \"\" b", {u"p", u"a", u"b"}},
      {u"p \"\"\"\"x", {u"p", u"x"}},
      // The list ends at the first empty argument: a lone quote at the end.
      {u"p a \"", {u"p", u"a"}},
      {u"p a \"\" ", {u"p", u"a"}},
      // Non-ASCII passes unchanged.
      {u"p \u0444\u0430\u0439\u043b.txt", {u"p", u"\u0444\u0430\u0439\u043b.txt"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kit::SplitCommandLine(c.text), c.args) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace
