#pragma once
#include <string>

namespace kit {

// A character as a message names it: in quotes («ß»), or by its code (U+0306) when it shows
// no mark of its own (a control, a format character, a combining mark, a space or separator,
// a private-use code), which in quotes would show as nothing or merge with the quotes.
std::string ShownChar(char32_t c);

}  // namespace kit
