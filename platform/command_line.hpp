#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Splits a command-line text into arguments 0..N by the Windows rule of our programs:
// characters 1 to 32 separate arguments and are skipped, and so is a pair of double
// quotes at the start of an argument; a double quote opens a stretch, to the next
// double quote or the end, in which blanks belong to the argument; the quotes are
// dropped and there is no escape character. The list ends before the first empty
// argument.
std::vector<std::u16string> SplitCommandLine(std::u16string_view text);

}  // namespace kit
