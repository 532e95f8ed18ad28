#include "checksum/crc32.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "checksum/crc_paths.hpp"
#include "checksum/crc_polynomial.hpp"
#include "platform/io_error.hpp"
#include "platform/tests/file_bytes.hpp"
#include "platform/tests/scratch_file.hpp"

namespace kit {
namespace crc_internal {

// Test names and messages show the path by name.
void PrintTo(const CrcPath& path, std::ostream* os) { *os << path.name; }

}  // namespace crc_internal
namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    path_ = scratch::FreshPath("crc");
    fs::create_directory(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string File(const std::string& name, const std::string& contents) const {
    WriteBytes(path_ / name, contents);
    return (path_ / name).string();
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

#ifndef _WIN32
int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}
#endif

TEST(Crc, TableIsTheReflectedPolynomial) {
  EXPECT_EQ(CrcTable()[0], 0u);
  EXPECT_EQ(CrcTable()[1], 0x77073096u);
  EXPECT_EQ(CrcTable()[128], 0xEDB88320u);
  EXPECT_EQ(CrcTable()[255], 0x2D02EF8Du);
}

TEST(Crc, TextIsEightUppercaseDigits) {
  EXPECT_EQ(CrcText(0), "00000000");
  EXPECT_EQ(CrcText(0xCBF43926u), "CBF43926");
  EXPECT_EQ(CrcText(0xabcu), "00000ABC");
  EXPECT_EQ(CrcText(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(Crc, UpdateIsTheRawRegister) {
  const std::string digits = "123456789";
  EXPECT_EQ(UpdateCrc(0xFFFFFFFFu, digits.data(), 9) ^ 0xFFFFFFFFu, 0xCBF43926u);
  EXPECT_EQ(UpdateCrc(0x12345678u, nullptr, 10), 0x12345678u);
  EXPECT_EQ(UpdateCrc(0x12345678u, digits.data(), 0), 0x12345678u);
  EXPECT_EQ(UpdateCrc(UpdateCrc(7, digits.data(), 4), digits.data() + 4, 5), UpdateCrc(7, digits.data(), 9));
}

// Every length 0..300 and many beyond, at every alignment of a 64-byte line, from
// several start registers: each path must agree with the byte-wise loop.
class CrcPathTest : public testing::TestWithParam<crc_internal::CrcPath> {};

TEST_P(CrcPathTest, MatchesTheBytewiseReference) {
  const crc_internal::CrcUpdater update = GetParam().update;
  std::mt19937_64 rng(42);
  std::vector<unsigned char> data(70000 + 64);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {511, 512, 513, 1023, 1024, 4095, 4096, 4097, 65535, 65536, 65537, 70000}) lengths.push_back(n);
  for (const uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u, 0x00000001u}) {
    for (const size_t n : lengths) {
      for (size_t offset = 0; offset < 64; offset += (n > 300 ? 13 : 1)) {
        const unsigned char* p = data.data() + offset;
        ASSERT_EQ(update(start, p, n), UpdateCrcBytewise(start, p, static_cast<int64_t>(n)))
            << "length " << n << " offset " << offset << " start " << start;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPath, CrcPathTest, testing::ValuesIn(crc_internal::AvailableCrcPaths()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Crc, UpdateMatchesTheReferenceOnALargeBuffer) {
  std::vector<unsigned char> data(100000);
  std::mt19937 rng(7);
  for (auto& b : data) b = static_cast<unsigned char>(rng());
  EXPECT_EQ(UpdateCrc(0x5A5A5A5Au, data.data(), 100000), UpdateCrcBytewise(0x5A5A5A5Au, data.data(), 100000));
}

// From a zero register, a message holding a single 1 bit at degree t leaves x^(t+32)
// mod P: an independent derivation of the powers the folding constants are made of.
uint32_t XPowModPByTheReference(int n) {
  const int t = n - 32;
  std::vector<unsigned char> message(t / 8 + 1, 0);
  message[0] = static_cast<unsigned char>(1u << (7 - t % 8));
  return UpdateCrcBytewise(0, message.data(), static_cast<int64_t>(message.size()));
}

TEST(Crc, FoldingConstantsArePowersOfX) {
  using crc_internal::XPowModP;
  EXPECT_EQ(XPowModP(0), 0x80000000u);
  EXPECT_EQ(XPowModP(32), 0xEDB88320u);
  for (int n = 32; n <= 1200; ++n) ASSERT_EQ(XPowModP(n), XPowModPByTheReference(n)) << "x^" << n;
  for (const int bits : {128, 256, 512, 1024}) {
    const auto k = crc_internal::FoldBy(bits);
    EXPECT_EQ(k.lo, XPowModPByTheReference(bits + 31)) << bits;
    EXPECT_EQ(k.hi, XPowModPByTheReference(bits - 33)) << bits;
  }
}

TEST(Crc, ZeroRunsByArithmetic) {
  const std::vector<unsigned char> zeros((1 << 20) + 1, 0);
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (size_t n : {4095, 4096, 65537, 1 << 20, (1 << 20) + 1}) lengths.push_back(n);
  for (const uint32_t start : {0u, 0xFFFFFFFFu, 0x9E3779B9u}) {
    for (const size_t n : lengths) {
      ASSERT_EQ(crc_internal::UpdateCrcOverZeros(start, n), UpdateCrcBytewise(start, zeros.data(), int64_t(n)))
          << "length " << n << " start " << start;
    }
  }
}

TEST(FileCrc, KnownContents) {
  TempDir dir;
  EXPECT_EQ(FileCrc(dir.File("digits", "123456789")), 0xCBF43926u);
  EXPECT_EQ(CrcText(FileCrc(dir.File("empty", ""))), "00000000");

  // One block exactly, and a file long enough to be read on a second thread with an
  // odd tail.
  std::mt19937 rng(1);
  for (const size_t size : {size_t{65536}, size_t{(17 << 20) + 5}}) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(rng());
    const uint32_t expected = UpdateCrc(0xFFFFFFFFu, bytes.data(), static_cast<int64_t>(size)) ^ 0xFFFFFFFFu;
    EXPECT_EQ(FileCrc(dir.File("data", bytes)), expected) << size;
  }
}

TEST(FileCrc, ReadsPastFourGibibytes) {
  TempDir dir;
  const fs::path path = dir.path() / "sparse";
  const int64_t size = (int64_t{4} << 30) + 3;
  scratch::MakeSizedFile(path, size);
  scratch::WriteAt(path, size - 3, "xyz", 3);

  // Zeros up to the tail, then "xyz": the register over zeros is fed in large steps.
  std::vector<unsigned char> zeros(1 << 20, 0);
  uint32_t crc = 0xFFFFFFFFu;
  for (int64_t left = size - 3; left > 0; left -= static_cast<int64_t>(zeros.size()))
    crc = UpdateCrc(crc, zeros.data(), std::min<int64_t>(left, static_cast<int64_t>(zeros.size())));
  crc = UpdateCrc(crc, "xyz", 3) ^ 0xFFFFFFFFu;
  EXPECT_EQ(FileCrc(path.string()), crc);
}

// Holes read as zeros, at the start, between runs of data and up to the end; a run of
// data longer than one read block.
TEST(FileCrc, SparseFileMatchesItsBytes) {
  TempDir dir;
  const fs::path path = dir.path() / "sparse";
  std::string bytes((12 << 20) + 7, '\0');
  std::mt19937 rng(3);
  scratch::MakeSizedFile(path, bytes.size());
  const std::pair<size_t, size_t> runs[] = {{1 << 20, 5000}, {(3 << 20) + 123, 10}, {5 << 20, (2 << 20) + 4321}};
  for (const auto& [at, n] : runs) {
    for (size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(rng());
    scratch::WriteAt(path, at, bytes.data() + at, n);
  }
  EXPECT_EQ(FileCrc(path.string()), UpdateCrcBytewise(0xFFFFFFFFu, bytes.data(), int64_t(bytes.size())) ^ 0xFFFFFFFFu);
}

TEST(FileCrc, FailuresCarryTheCodeAndLeakNothing) {
  TempDir dir;
#ifndef _WIN32
  const int before = OpenDescriptors();
#endif
  try {
    FileCrc((dir.path() / "missing").string());
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 2);
    EXPECT_STREQ(e.what(), "File not found");
  }
  // A folder opens but cannot be read.
  EXPECT_THROW(FileCrc(dir.path().string()), IoError);
#ifndef _WIN32  // no list of open handles to count there
  EXPECT_EQ(OpenDescriptors(), before);
#endif
}

}  // namespace
}  // namespace kit
