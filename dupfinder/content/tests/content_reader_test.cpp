/*
 * Checks ContentReader against the xxHash library's one-shot XXH3-128 and a bytewise CRC-32, and
 * checks that missing, refused and non-regular files throw IoError; each test works in a temporary
 * folder named after the process id.
 */
#include "dupfinder/content/content_reader.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>

#include "checksum/crc32.hpp"
#include "dupfinder/scan/file_access.hpp"
#include "dupfinder/scan/folder_listing.hpp"
#include "platform/io_error.hpp"
#include "platform/tests/file_bytes.hpp"

namespace kit::dup {
namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;

class ContentReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("content_reader_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Puts back the real open, so an open hook a test set cannot fail the files of later tests.
    SetOpenAtForTesting(nullptr);
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    WriteBytes(path, bytes);
    return path.string();
  }
  fs::path dir_;
};

TEST_F(ContentReaderTest, OneReadGivesTheStandardCrcAndXxh3) {
  // Three full 1 MiB blocks and 17 bytes more, so the read loop ends on a short read and each
  // block spans many 64 KiB slices; the fill changes with each 4096-byte page, so bytes taken from
  // a wrong offset would change both sums.
  std::string big(3 * (1 << 20) + 17, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 4096);
  ContentReader reader;
  // The empty file covers the case where the first read already returns 0.
  for (const std::string& bytes : {std::string("123456789"), std::string(), big}) {
    const std::string path = Write("f", bytes);
    JobProgress progress;
    const RowChecksum sum = reader.Read(AT_FDCWD, path.c_str(), &progress);
    const XXH128_hash_t expected = XXH3_128bits(bytes.data(), bytes.size());
    EXPECT_EQ(sum.crc, UpdateCrcBytewise(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu);
    EXPECT_EQ(sum.digest, (ContentDigest{expected.low64, expected.high64}));
    // The reader adds the size of each block it got, so the count ends at the file's size.
    EXPECT_EQ(progress.done, bytes.size());
  }
  // No progress argument, so the null default is taken; the expected value is the standard CRC-32
  // check value of these nine digits.
  EXPECT_EQ(reader.Read(AT_FDCWD, Write("d", "123456789").c_str()).crc, 0xCBF43926u);
}

TEST_F(ContentReaderTest, MissingAndUnreadableFilesThrow) {
  ContentReader reader;
  EXPECT_THROW(reader.Read(AT_FDCWD, (dir_ / "none").string().c_str()), IoError);
  const std::string path = Write("locked", "abc");
  // From here every open fails with access denied, so a file that exists is refused as a locked
  // one would be.
  SetOpenAtForTesting([](int, const char*, int) {
    errno = EACCES;
#ifdef _WIN32
    SetLastError(ERROR_ACCESS_DENIED);  // what the Windows reader reports
#endif
    return -1;
  });
  try {
    reader.Read(AT_FDCWD, path.c_str());
    FAIL();
  } catch (const IoError& e) {
    EXPECT_EQ(e.code(), 5);
  }
}

// A FIFO or a device that took a file's place after the scan fails the row
// instead of blocking or reading forever.
TEST_F(ContentReaderTest, NonRegularFilesFailWithoutBlocking) {
#ifdef _WIN32
  GTEST_SKIP() << "no FIFOs or /dev/zero there";
#else
  const fs::path fifo = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ContentReader reader;
  for (const char* path : {fifo.c_str(), "/dev/zero"}) EXPECT_THROW(reader.Read(AT_FDCWD, path), IoError) << path;
#endif
}

}  // namespace
}  // namespace kit::dup
