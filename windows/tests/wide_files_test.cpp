/*
 * Runs several kit components on files whose names hold Cyrillic letters and other non-ASCII
 * characters, passing the paths as UTF-8. It covers the hex viewer's file reader and search, the
 * file cipher, the file CRC, and the path helpers under Windows rules. The WideFiles fixture makes
 * a fresh temporary folder for each test and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include "checksum/crc32.hpp"
#include "dupfinder/scan/scan_cursor.hpp"
#include "filecipher/cipher_key.hpp"
#include "filecipher/file_cipher.hpp"
#include "hexview/fd_source.hpp"
#include "hexview/file_search.hpp"
#include "hexview/view_file.hpp"
#include "platform/io_error.hpp"
#include "platform/path_parts.hpp"
#include "platform/replacing_file.hpp"
#include "platform/tests/file_bytes.hpp"
#include "platform/unique_fd.hpp"

namespace {

using kit::test_files::WriteBytes;

namespace fs = std::filesystem;
using kit::filecipher::CipherFailure;
using kit::filecipher::CipherFile;
using kit::filecipher::CipherKey;
using kit::filecipher::CipherKeyFromText;
using kit::filecipher::CipherOutcome;
using kit::test_files::PathUtf8;
using kit::test_files::ReadBytes;

// A folder of the test's own with a Cyrillic name, removed afterwards.
class WideFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / (u8"папка kit " + std::u8string(u8"тест"));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Attributes on every entry are reset first, because one test leaves a read-only file behind,
    // which can block its removal.
    for (const auto& entry : fs::recursive_directory_iterator(dir_, ignored))
      SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(dir_, ignored);
  }
  fs::path Write(const std::u8string& name, const std::string& bytes) {
    const fs::path path = dir_ / name;
    WriteBytes(path, bytes);
    return path;
  }
  fs::path dir_;
};

TEST_F(WideFiles, ViewFileOpensAnyNameAndReadsAtOffsets) {
  std::string bytes(70000, '\0');
  // Each byte is its index times seven, cut to 8 bits, so a read at the wrong place shows up; e.g.
  // byte 65536 is 0 and byte 65537 is 7.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  const fs::path path = Write(u8"данные ☃.bin", bytes);

  kit::hexview::ViewFile file;
  ASSERT_TRUE(file.Open(PathUtf8(path)));
  EXPECT_EQ(file.size(), bytes.size());
  std::array<unsigned char, 16> row{};
  ASSERT_EQ(file.ReadAt(65536, row).bytes, row.size());
  EXPECT_EQ(std::string(row.begin(), row.end()), bytes.substr(65536, 16));
  // Reads at the end come back short, not as errors: 4 bytes remain at size minus 4, and none at
  // size plus 100.
  EXPECT_EQ(file.ReadAt(bytes.size() - 4, row).bytes, 4u);
  EXPECT_EQ(file.ReadAt(bytes.size() + 100, row).bytes, 0u);

  // A folder or a missing file is no view file; a failed open leaves none open.
  EXPECT_FALSE(file.Open(PathUtf8(dir_)));
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file.Open(PathUtf8(dir_ / u8"нет такого")));
}

TEST_F(WideFiles, CipherRoundTripsWithCyrillicNamesAndKey) {
  // A Cyrillic line ending in CR LF, followed by 3 MiB of 'x'.
  const std::string plain = "Съешь же ещё этих мягких французских булок\r\n" + std::string(3 << 20, 'x');
  const fs::path input = Write(u8"исходный.txt", plain);
  const fs::path sealed = dir_ / u8"шифр.bin", opened = dir_ / u8"снова.txt";
  const CipherKey key = CipherKeyFromText("ключ");
  ASSERT_TRUE(key.ok());

  ASSERT_EQ(CipherFile(PathUtf8(input), PathUtf8(sealed), key.bytes, {}), CipherOutcome::kWritten);
  const std::string cipher = ReadBytes(sealed);
  // The output is exactly as long as the input, so the cipher adds no header or padding.
  ASSERT_EQ(cipher.size(), plain.size());
  EXPECT_NE(cipher, plain);
  // The same key applied to the cipher text gives the plain text back.
  ASSERT_EQ(CipherFile(PathUtf8(sealed), PathUtf8(opened), key.bytes, {}), CipherOutcome::kWritten);
  EXPECT_EQ(ReadBytes(opened), plain);

  // Writing over the input itself replaces it in one step.
  ASSERT_EQ(CipherFile(PathUtf8(opened), PathUtf8(opened), key.bytes, {}), CipherOutcome::kWritten);
  // Ciphering the recovered text in place gives the same bytes as the first output, so the result
  // depends only on the key and the data.
  EXPECT_EQ(ReadBytes(opened), cipher);
  // Nothing of ours is left behind in the folder.
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_)) files += entry.is_regular_file();
  // Three files are expected: the input, the cipher text, and the file ciphered in place; any
  // leftover temporary file would raise the count.
  EXPECT_EQ(files, 3u);
}

TEST_F(WideFiles, CipherRefusesWhatItCannotWriteAndKeepsIt) {
  const fs::path input = Write(u8"вход.txt", "abc");
  const fs::path locked = Write(u8"только чтение.txt", "keep");
  SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY);
  try {
    // The failure comes as a thrown CipherFailure naming the side that failed, not as an outcome
    // value.
    CipherFile(PathUtf8(input), PathUtf8(locked), "k", {});
    FAIL() << "a read-only target was written";
  } catch (const CipherFailure& failure) {
    EXPECT_EQ(failure.side, CipherFailure::Side::kOutput);
  }
  EXPECT_EQ(ReadBytes(locked), "keep");
  try {
    CipherFile(PathUtf8(dir_ / u8"нет.txt"), PathUtf8(dir_ / u8"выход.txt"), "k", {});
    FAIL() << "a missing input was read";
  } catch (const CipherFailure& failure) {
    EXPECT_EQ(failure.side, CipherFailure::Side::kInput);
  }
  // A failed input must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir_ / u8"выход.txt"));
}

TEST_F(WideFiles, FileCrcReadsAnyNameAndReportsWindowsCodes) {
  std::string big((3 << 20) + 5, '\0');
  // Mixing in i>>9 keeps the bytes from repeating every 256 positions.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
  const std::pair<std::u8string, std::string> files[] = {
      {u8"пусто", ""}, {u8"цифры.txt", "123456789"}, {u8"большой ☃.bin", big}};
  for (const auto& [name, bytes] : files) {
    // The expected value comes from the byte-at-a-time routine, started from all ones and inverted
    // at the end.
    const uint32_t expected =
        kit::UpdateCrcBytewise(0xFFFFFFFFu, bytes.data(), static_cast<int64_t>(bytes.size())) ^ 0xFFFFFFFFu;
    EXPECT_EQ(kit::FileCrc(PathUtf8(Write(name, bytes))), expected) << bytes.size();
  }
  // A fixed value for the digits catches a fault that both routines would share.
  EXPECT_EQ(kit::FileCrc(PathUtf8(dir_ / u8"цифры.txt")), 0xCBF43926u);
  try {
    kit::FileCrc(PathUtf8(dir_ / u8"нет такого"));
    FAIL() << "a missing file was read";
  } catch (const kit::IoError& e) {
    // The error keeps the raw Windows code; 2 is ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(e.code(), 2);
  }
}

TEST_F(WideFiles, HexSearchReadsThroughTheDescriptorsHandle) {
  std::string bytes(5 << 20, 'a');
  // The needle starts 3 bytes past the 4 MiB mark, deep in a 5 MiB file of 'a'.
  bytes.replace((4 << 20) + 3, 6, "иголка");
  kit::hexview::ViewFile file;
  ASSERT_TRUE(file.Open(PathUtf8(Write(u8"стог.bin", bytes))));
  // Duplicate gives a separate descriptor, owned by UniqueFd, which FdSource reads through.
  const kit::UniqueFd fd(file.Duplicate());
  ASSERT_TRUE(fd);
  kit::hexview::FdSource source(fd.get());
  EXPECT_EQ(source.CurrentSize(), bytes.size());
  const auto parse = kit::hexview::ParsePattern("иголка", kit::hexview::PatternKind::kUtf8Text, false);
  ASSERT_TRUE(parse.pattern);
  const kit::hexview::ByteMatcher matcher(*parse.pattern);
  kit::JobProgress progress;
  // Small blocks, so the match straddles two reads.
  const auto found = kit::hexview::SearchFile(source, bytes.size(), matcher, 0, bytes.size(), progress, 1 << 20);
  EXPECT_EQ(found.kind, kit::hexview::SearchOutcome::kFound);
  // The reported offset is the needle's first byte: 4 MiB plus 3, i.e. 4194307.
  EXPECT_EQ(found.offset, (4u << 20) + 3);
}

TEST(WindowsPaths, ScanCursorResolvesAgainstDrivesAndShares) {
  // Relative paths resolve against the base. Results use backslashes, drop . and .. and the
  // trailing separator, stop at the drive root, and take the drive letter in upper case. A rooted
  // path takes the base's drive, and a share keeps its \\server\share prefix.
  const kit::dup::ScanCursor cursor("C:\\Users\\u");
  const std::pair<const char*, const char*> cases[] = {
      {"photos", "C:\\Users\\u\\photos"},
      {".\\a\\..\\b\\", "C:\\Users\\u\\b"},
      {"..\\..\\..", "C:\\"},
      {"d:/x//y/", "D:\\x\\y"},
      {"\\top", "C:\\top"},
      {"\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {"", "C:\\Users\\u"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(cursor.Resolve(path), expected) << path;
}

TEST(WindowsPaths, NativeRuleIsTheWindowsOne) {
  EXPECT_EQ(kit::DirectoryPart("C:\\dir\\file"), "C:\\dir");
  // At a drive root the directory part keeps its backslash.
  EXPECT_EQ(kit::DirectoryPart("C:\\file"), "C:\\");
  // A drive-relative name such as C:name loses only its drive prefix.
  EXPECT_EQ(kit::NamePart("C:name"), "name");
}

}  // namespace
