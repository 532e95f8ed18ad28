#pragma once
#include <string>
#include <vector>

namespace kit {

// Arguments 1..N of the command line; counting stops at the first empty argument.
std::vector<std::string> ArgumentList(int argc, const char* const* argv);

}  // namespace kit
