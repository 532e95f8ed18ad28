/*
 * Copies the arguments after the program name, stopping at the first null or empty argument.
 */
#include "platform/arguments.hpp"

namespace kit {

std::vector<std::string> ArgumentList(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc && argv[i] != nullptr && argv[i][0] != '\0'; ++i) args.emplace_back(argv[i]);
  return args;
}

}  // namespace kit
