/*
 * Splits a UTF-16 command line into arguments in one left-to-right pass. Reading past the end
 * yields a zero character, so every lookahead (at(i + 1)) needs no bounds check.
 */
#include "platform/command_line.hpp"

namespace kit {

std::vector<std::u16string> SplitCommandLine(std::u16string_view text) {
  std::vector<std::u16string> args;
  size_t i = 0;
  const auto at = [&](size_t k) { return k < text.size() ? text[k] : u'\0'; };
  const auto blank = [](char16_t c) { return c >= 1 && c <= 32; };
  for (;;) {
    for (;;) {
      if (blank(at(i)))
        ++i;
      else if (at(i) == u'"' && at(i + 1) == u'"')
        i += 2;
      else
        break;
    }
    std::u16string arg;
    while (at(i) != u'\0' && !blank(at(i))) {
      if (at(i) == u'"') {
        ++i;
        while (at(i) != u'\0' && at(i) != u'"') arg += text[i++];
        if (at(i) == u'"') ++i;
      } else {
        arg += text[i++];
      }
    }
    // An empty argument ends the list. This happens at the end of the text, at an embedded zero
    // character, or at a lone final quote, since the skip loop above consumes only a pair of
    // quotes.
    if (arg.empty()) return args;
    args.push_back(std::move(arg));
  }
}

}  // namespace kit
