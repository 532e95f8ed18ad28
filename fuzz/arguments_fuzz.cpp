// The command line as the system hands it over: any bytes but NUL in each argument.
// The list is arguments 1..N up to the first empty one, each byte for byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/check.hpp"
#include "platform/arguments.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input split at its NUL bytes is argv, argument 0 first.
  std::vector<std::string> words(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0)
      words.emplace_back();
    else
      words.back() += static_cast<char>(data[i]);
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);

  std::vector<std::string> expected;
  for (size_t i = 1; i < words.size() && !words[i].empty(); ++i) expected.push_back(words[i]);
  FUZZ_CHECK(kit::ArgumentList(static_cast<int>(words.size()), argv.data()) == expected);
  // A count that runs past the terminating null stops there.
  FUZZ_CHECK(kit::ArgumentList(static_cast<int>(words.size()) + 1, argv.data()) == expected);
  return 0;
}
