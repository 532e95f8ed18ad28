#pragma once
#include <random>
#include <string>

namespace kit::filecipher {

// The folder that holds `path`; "." for a bare name.
std::string FolderOf(const std::string& path);

// Names for the temporary file that becomes `target`, beside it: ".filecipher-" and
// eight random hexadecimal digits, a fresh one per call.
class TempNames {
 public:
  explicit TempNames(const std::string& target) : folder_(FolderOf(target)) {}
  std::string Next();

 private:
  std::string folder_;
  std::random_device random_;
};

}  // namespace kit::filecipher
