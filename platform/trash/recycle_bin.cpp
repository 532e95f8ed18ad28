#include "platform/trash/recycle_bin.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

#include <cstring>
#include <vector>

#include "platform/win/win_files.hpp"

namespace kit {
namespace {

// When not empty, RecycleBinFolderOf returns it unchanged.
std::wstring bin_for_testing;

// A record's times come from the clock of the machine that wrote it; a file system that
// keeps times in two-second steps rounds them down.
constexpr int64_t kTimeSlack = 2 * 10'000'000;

int64_t FileTimeValue(const FILETIME& time) {
  return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This first call, with no buffer, only learns the size; if the size stays 0 the SID is left
  // empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::wstring sid;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    wchar_t* text = nullptr;
    // The text comes from LocalAlloc and is given back with LocalFree.
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
      sid = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return sid;
}

std::wstring VolumeOf(const std::wstring& path) {
  std::wstring volume(path.size() + MAX_PATH, L'\0');
  if (!GetVolumePathNameW(path.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) return {};
  volume.resize(wcslen(volume.c_str()));
  // A trailing backslash lets the bin's name be appended directly.
  if (!volume.empty() && volume.back() != L'\\') volume += L'\\';
  return volume;
}

}  // namespace

std::optional<RecycleRecord> ReadRecycleRecord(const std::wstring& record_file) {
  HANDLE file = CreateFileW(LongFormPath(record_file).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  // No record is longer than its header and a path of the longest kind.
  std::vector<unsigned char> bytes(28 + 32768 * sizeof(wchar_t) + 1);
  DWORD got = 0;
  const bool read = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
  CloseHandle(file);
  // Bytes 0 to 7 hold the version and bytes 16 to 23 the deletion time, so fewer than 24 cannot be
  // a record; bytes 8 to 15 are not read.
  if (!read || got < 24) return std::nullopt;

  int64_t version = 0;
  RecycleRecord record;
  std::memcpy(&version, bytes.data(), 8);
  std::memcpy(&record.deleted, bytes.data() + 16, 8);
  size_t first = 0;
  size_t count = 0;
  // Version 1 keeps a fixed 260-character path from byte 24. Version 2 puts a 4-byte character
  // count at 24 and the path from 28, and a count of 0 or one running past the bytes read is
  // refused.
  if (version == 1 && got >= 24 + 260 * sizeof(wchar_t)) {
    first = 24;
    count = 260;
  } else if (version == 2 && got >= 28) {
    uint32_t counted = 0;
    std::memcpy(&counted, bytes.data() + 24, 4);
    first = 28;
    count = counted;
    if (count == 0 || first + count * sizeof(wchar_t) > got) return std::nullopt;
  } else {
    return std::nullopt;
  }
  std::wstring path(count, L'\0');
  std::memcpy(path.data(), bytes.data() + first, count * sizeof(wchar_t));
  // The path ends at its first NUL, which trims the padding of a fixed-size path.
  path.resize(wcsnlen(path.c_str(), count));
  if (path.empty()) return std::nullopt;
  record.original = std::move(path);
  return record;
}

std::wstring RecycleBinFolderOf(const std::wstring& path) {
  if (!bin_for_testing.empty()) return bin_for_testing;
  const std::wstring volume = VolumeOf(UsualPath(LongFormPath(path)));
  const std::wstring sid = UserSid();
  if (volume.empty() || sid.empty()) return {};
  return volume + L"$Recycle.Bin\\" + sid;
}

void SetRecycleBinFolderForTesting(std::wstring folder) { bin_for_testing = std::move(folder); }

std::optional<RecycledNames> FindRecycled(const std::wstring& original, int64_t since) {
  const std::wstring folder = RecycleBinFolderOf(original);
  if (folder.empty()) return std::nullopt;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileExW(LongFormPath(folder + L"\\$I*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<RecycledNames> best;
  int64_t best_time = 0;
  do {
    // Records written before the move cannot be its own: most are passed over unread.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        FileTimeValue(found.ftLastWriteTime) < since - kTimeSlack)
      continue;
    const std::wstring record_file = folder + L"\\" + found.cFileName;
    const std::optional<RecycleRecord> record = ReadRecycleRecord(record_file);
    if (!record || record->deleted < since - kTimeSlack || !SameWindowsPath(record->original, original)) continue;
    // Only strictly older records are skipped, so among equal times the last one listed wins.
    if (best && record->deleted < best_time) continue;
    best_time = record->deleted;
    best = RecycledNames{folder + L"\\$R" + (found.cFileName + 2), record_file};
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return best;
}

bool SameWindowsPath(std::wstring_view a, std::wstring_view b) {
  const std::wstring whole_a = UsualPath(LongFormPath(a));
  const std::wstring whole_b = UsualPath(LongFormPath(b));
  // TRUE makes the ordinal comparison ignore case.
  return CompareStringOrdinal(whole_a.c_str(), static_cast<int>(whole_a.size()), whole_b.c_str(),
                              static_cast<int>(whole_b.size()), TRUE) == CSTR_EQUAL;
}

int64_t FileTimeNow() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return FileTimeValue(now);
}

}  // namespace kit
