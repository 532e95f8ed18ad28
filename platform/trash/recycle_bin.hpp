#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The recycle bin as it lies on a volume: VOLUME\$Recycle.Bin\SID holds, for each
// entry the shell took, a data file "$R<id><ext>" (the entry itself, renamed) and a
// record "$I<id><ext>" of where it came from and when.
namespace kit {

struct RecycleRecord {
  std::wstring original;  // the full path the entry came from
  int64_t deleted = 0;    // when it was taken, in FILETIME units
};

// Reads a "$I" record (both forms: the fixed 260-character path and the counted one).
std::optional<RecycleRecord> ReadRecycleRecord(const std::wstring& record_file);

// The current user's recycle bin folder on the volume that holds `path`.
std::wstring RecycleBinFolderOf(const std::wstring& path);

// Tests point the lookup at a folder of their own; an empty folder restores the real one.
void SetRecycleBinFolderForTesting(std::wstring folder);

struct RecycledNames {
  std::wstring data;    // ...\$R<id><ext>
  std::wstring record;  // ...\$I<id><ext>
};

// Where the shell put `original` when it recycled it at `since` (FILETIME units) or
// later: the newest record that names that path. Nothing when there is none.
std::optional<RecycledNames> FindRecycled(const std::wstring& original, int64_t since);

// Whether two paths name the same place: made whole and compared as the file
// system compares names, without regard to case.
bool SameWindowsPath(std::wstring_view a, std::wstring_view b);

// The time now in FILETIME units.
int64_t FileTimeNow();

}  // namespace kit
