#include "platform/trash/recycle_bin.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/tests/file_bytes.hpp"
#include "platform/trash/trash_restore.hpp"
#include "platform/win/wide_text.hpp"

// The way back from the recycle bin: its records, and putting an entry back without
// ever replacing anything. The bin is a folder of the test's own, laid out as the
// shell lays out a volume's bin (Wine's shell recycles into the desktop's trash instead).
namespace {

namespace fs = std::filesystem;
using kit::RestoreStatus;
using kit::test_files::PathUtf8;
using kit::test_files::ReadBytes;
using kit::test_files::WriteBytes;

constexpr int64_t kSecond = 10'000'000;  // in FILETIME units

// A "$I" record in the form of the given version: 1 with a fixed 260-character path,
// 2 with a counted one.
void WriteRecord(const fs::path& path, int64_t version, const std::wstring& original, int64_t deleted) {
  std::string bytes(version == 1 ? 24 + 520 : 28 + (original.size() + 1) * 2, '\0');
  const int64_t size = 1234;
  std::memcpy(bytes.data(), &version, 8);
  std::memcpy(bytes.data() + 8, &size, 8);
  std::memcpy(bytes.data() + 16, &deleted, 8);
  size_t at = 24;
  if (version == 2) {
    const auto count = static_cast<uint32_t>(original.size() + 1);
    std::memcpy(bytes.data() + 24, &count, 4);
    at = 28;
  }
  std::memcpy(bytes.data() + at, original.c_str(), original.size() * 2);
  WriteBytes(path, bytes);
}

FILETIME LastWrite(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  EXPECT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) << PathUtf8(path);
  return data.ftLastWriteTime;
}

class RecycleBin : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / u8"корзина kit тест";
    fs::remove_all(root_);
    bin_ = root_ / "$Recycle.Bin" / "S-1-5-21-1-2-3-1000";
    fs::create_directories(bin_);
    fs::create_directories(root_ / u8"папка");
    kit::SetRecycleBinFolderForTesting(bin_.wstring());
  }
  void TearDown() override {
    kit::SetRecycleBinFolderForTesting({});
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  // Puts `original` (made by the caller) into the bin as the shell does: renamed to
  // "$R<id>", with a record "$I<id>".
  kit::TrashMove Recycle(const fs::path& original, const std::wstring& id, int64_t deleted = kit::FileTimeNow()) {
    kit::TrashMove move;
    const fs::path data = bin_ / (L"$R" + id), record = bin_ / (L"$I" + id);
    WriteRecord(record, 2, original.wstring(), deleted);
    fs::rename(original, data);
    move.trashed_file = PathUtf8(data);
    move.info_file = PathUtf8(record);
    return move;
  }

  fs::path root_, bin_;
};

TEST_F(RecycleBin, RecordsOfBothFormsAreRead) {
  const std::wstring path = (root_ / u8"папка" / u8"отчёт ☃.txt").wstring();
  for (const int64_t version : {1, 2}) {
    const fs::path record = bin_ / (L"$I" + std::to_wstring(version));
    WriteRecord(record, version, path, 133000000000000000 + version);
    const std::optional<kit::RecycleRecord> read = kit::ReadRecycleRecord(record.wstring());
    ASSERT_TRUE(read) << version;
    EXPECT_EQ(read->original, path);
    EXPECT_EQ(read->deleted, 133000000000000000 + version);
  }
  // An unknown version, a record cut short, and one whose count runs past its end.
  WriteRecord(bin_ / L"$I3", 3, path, 1);
  WriteBytes(bin_ / L"$Ishort", std::string(20, '\1'));
  WriteRecord(bin_ / L"$Ilong", 2, path, 1);
  std::fstream(bin_ / L"$Ilong", std::ios::in | std::ios::out | std::ios::binary).seekp(24).write("\xff\xff\0\0", 4);
  for (const wchar_t* name : {L"$I3", L"$Ishort", L"$Ilong", L"$Inone"})
    EXPECT_FALSE(kit::ReadRecycleRecord((bin_ / name).wstring())) << PathUtf8(name);
}

// Right after a move the entry is found by its record: the newest of its path since
// the move began, whatever case and separators the path was given in.
TEST_F(RecycleBin, TheMovedEntryIsFoundByItsRecord) {
  const fs::path original = root_ / u8"папка" / u8"Отчёт.txt";
  const int64_t now = kit::FileTimeNow();
  WriteRecord(bin_ / L"$IOLDER.txt", 2, original.wstring(), now - 3600 * kSecond);  // recycled an hour ago
  WriteRecord(bin_ / L"$IOTHER.txt", 2, (root_ / u8"другой.txt").wstring(), now);
  WriteRecord(bin_ / L"$INEWER.txt", 2, original.wstring(), now + kSecond);
  WriteRecord(bin_ / L"$IFIRST.txt", 1, original.wstring(), now);

  std::wstring spelled = original.wstring();
  CharUpperBuffW(spelled.data(), static_cast<DWORD>(spelled.size()));
  for (wchar_t& c : spelled) c = c == L'\\' ? L'/' : c;
  const std::optional<kit::RecycledNames> found = kit::FindRecycled(spelled, now);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->record, (bin_ / L"$INEWER.txt").wstring());
  EXPECT_EQ(found->data, (bin_ / L"$RNEWER.txt").wstring());

  EXPECT_FALSE(kit::FindRecycled((root_ / u8"папка" / u8"нет.txt").wstring(), now));
  EXPECT_FALSE(kit::FindRecycled(original.wstring(), now + 10 * kSecond));
}

// A file and a folder come back with their bytes, times and attributes, and their
// records leave the bin.
TEST_F(RecycleBin, EntriesComeBackAsTheyWent) {
  const fs::path file = root_ / u8"папка" / u8"отчёт.txt";
  const fs::path folder = root_ / u8"папка" / u8"вложенная";
  WriteBytes(file, "байты отчёта");
  fs::create_directories(folder);
  WriteBytes(folder / "x.txt", "x");
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  const FILETIME written = LastWrite(file);

  const kit::TrashMove file_move = Recycle(file, L"FILE01.txt");
  const kit::TrashMove folder_move = Recycle(folder, L"DIR001");
  ASSERT_FALSE(fs::exists(file));

  for (const auto& [move, original] : {std::pair{file_move, file}, std::pair{folder_move, folder}}) {
    const kit::RestoreResult result = kit::RestoreFromTrashCan(move, PathUtf8(original));
    EXPECT_EQ(result.status, RestoreStatus::kRestored) << PathUtf8(original) << " " << result.error;
    EXPECT_FALSE(result.info_left);
    EXPECT_FALSE(fs::exists(kit::WideText(move.info_file)));
    EXPECT_FALSE(fs::exists(kit::WideText(move.trashed_file)));
  }
  EXPECT_EQ(ReadBytes(file), "байты отчёта");
  const FILETIME back = LastWrite(file);
  EXPECT_EQ(CompareFileTime(&written, &back), 0);
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(ReadBytes(folder / "x.txt"), "x");
  SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);

  // Twice is once: the second finds nothing in the bin.
  EXPECT_EQ(kit::RestoreFromTrashCan(file_move, PathUtf8(file)).status, RestoreStatus::kNotInTrash);
}

// Nothing is ever replaced, and an entry that is not the one recorded stays in the bin.
TEST_F(RecycleBin, AnEntryStaysWhereItCannotComeBackAsItWent) {
  const fs::path folder = root_ / u8"папка";
  struct Case {
    const char* what;
    std::function<void(const fs::path& original, kit::TrashMove& move)> meanwhile;
    RestoreStatus status;
    bool stays_in_bin;
  };
  const std::vector<Case> cases = {
      {"a new file took its place", [](const fs::path& original, kit::TrashMove&) { WriteBytes(original, "новый"); },
       RestoreStatus::kPlaceTaken, true},
      {"a folder took its place", [](const fs::path& original, kit::TrashMove&) { fs::create_directory(original); },
       RestoreStatus::kPlaceTaken, true},
      {"the user restored it and recycled another under the same id",
       [&](const fs::path&, kit::TrashMove& move) {
         WriteRecord(kit::WideText(move.info_file), 2, (folder / u8"другой.txt").wstring(), kit::FileTimeNow());
       },
       RestoreStatus::kNotInTrash, true},
      {"the bin was emptied",
       [](const fs::path&, kit::TrashMove& move) {
         fs::remove(kit::WideText(move.trashed_file));
         fs::remove(kit::WideText(move.info_file));
       },
       RestoreStatus::kNotInTrash, false},
      {"its folder is gone", [&](const fs::path&, kit::TrashMove&) { fs::remove_all(folder / u8"ушедшая"); },
       RestoreStatus::kFolderGone, true},
      {"no record was found when it went",
       [](const fs::path&, kit::TrashMove& move) { move.trashed_file.clear(), move.info_file.clear(); },
       RestoreStatus::kNotInTrash, true},
  };
  int id = 0;
  for (const Case& c : cases) {
    fs::create_directories(folder / u8"ушедшая");
    const fs::path original = folder / u8"ушедшая" / u8"отчёт.txt";
    WriteBytes(original, "прежний");
    kit::TrashMove move = Recycle(original, L"CASE" + std::to_wstring(++id) + L".txt");
    const kit::TrashMove recorded = move;
    c.meanwhile(original, move);
    EXPECT_EQ(kit::RestoreFromTrashCan(move, PathUtf8(original)).status, c.status) << c.what;
    EXPECT_EQ(fs::exists(kit::WideText(recorded.trashed_file)), c.stays_in_bin) << c.what;
    if (c.stays_in_bin) {
      EXPECT_EQ(ReadBytes(kit::WideText(recorded.trashed_file)), "прежний") << c.what;
    }
    if (fs::is_regular_file(original)) {
      EXPECT_EQ(ReadBytes(original), "новый") << c.what;
    }
    fs::remove_all(folder / u8"ушедшая");
  }
}

}  // namespace
