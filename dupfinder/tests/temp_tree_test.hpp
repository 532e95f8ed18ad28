#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "dupfinder/scan/file_access.hpp"
#ifndef _WIN32
#include "dupfinder/tests/fault_injection.hpp"
#endif

namespace kit::dup::testing {

// A fixture with a fresh folder `root_` under the temporary folder, named by `prefix`
// and the process id; the folder and any blocked opens go after each test.
class TempTreeTest : public ::testing::Test {
 protected:
  explicit TempTreeTest(std::string prefix) : prefix_(std::move(prefix)) {}

  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    SetOpenAtForTesting(nullptr);
    std::filesystem::remove_all(root_);
  }
  void Write(const std::filesystem::path& relative, const std::string& bytes) {
    std::filesystem::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << bytes;
  }
#ifndef _WIN32  // the blocking open falls back on openat, which Windows lacks
  // Makes opens of `name` fail from now on.
  void Block(const std::string& name) {
    blocked = name;
    SetOpenAtForTesting(FailingOpenAt);
  }
#endif

  std::filesystem::path root_;

 private:
  std::string prefix_;
};

}  // namespace kit::dup::testing
