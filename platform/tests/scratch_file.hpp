#pragma once
// Scratch files for tests that run on both builds, made without POSIX calls.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace kit::scratch {

// A name under the temporary folder that nothing has yet, starting with `prefix`.
inline std::filesystem::path FreshPath(const std::string& prefix) {
  std::random_device random;
  std::filesystem::path path;
  do path = std::filesystem::temp_directory_path() / (prefix + std::to_string(random()));
  while (std::filesystem::exists(path));
  return path;
}

// Writes `n` bytes at `offset` into an existing file, leaving the rest as it is.
inline void WriteAt(const std::filesystem::path& path, uint64_t offset, const void* bytes, size_t n) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
  EXPECT_TRUE(file.flush()) << path;
}

// A file of `size` bytes, a hole where the file system keeps them.
inline void MakeSizedFile(const std::filesystem::path& path, uint64_t size) {
  std::ofstream(path, std::ios::binary).close();
#ifdef _WIN32  // the C runtime's resize under resize_file stops short of 100 GiB
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  LARGE_INTEGER end{};
  end.QuadPart = static_cast<LONGLONG>(size);
  EXPECT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file)) << path;
  CloseHandle(file);
#else
  std::filesystem::resize_file(path, size);
#endif
}

}  // namespace kit::scratch
