#pragma once
#include <random>
#include <string>

namespace kit {

// The folder that holds `path`; "." for a bare name.
std::string FolderOf(const std::string& path);

// Names for a temporary file beside `target` that is to take its place: `prefix`,
// eight random hexadecimal digits and `suffix`, a fresh one per call.
class TempNames {
 public:
  TempNames(const std::string& target, std::string prefix, std::string suffix = {})
      : folder_(FolderOf(target)), prefix_(std::move(prefix)), suffix_(std::move(suffix)) {}
  std::string Next();

 private:
  std::string folder_;
  std::string prefix_;
  std::string suffix_;
  std::random_device random_;
};

}  // namespace kit
