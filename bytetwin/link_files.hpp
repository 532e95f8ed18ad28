#pragma once
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/folder_stamp.hpp"
#include "platform/unique_fd.hpp"

// The file system calls link replacement makes, one side per platform. Failures
// return false (or -1) with errno set, Windows errors mapped to their nearest errno.
namespace kit::bytetwin {

// The errno of a file or folder that is not the one compared any more (the C runtime
// of Windows has no ESTALE).
#ifdef ESTALE
inline constexpr int kNotAsCompared = ESTALE;
#else
inline constexpr int kNotAsCompared = 116;
#endif

// What tells one file from another, and whether it changed.
struct FileStamp {
  uint64_t volume = 0;  // the device, or the volume's serial number
  uint64_t index = 0;   // the inode, or the file index on the volume
  uint64_t size = 0;
  int64_t modified = 0;    // last write, in the platform's finest unit
  int64_t changed = 0;     // the inode's change time (Linux; 0 on Windows)
  uint64_t links = 0;      // names the file has
  uint64_t allocated = 0;  // bytes it takes on the disk
};

inline bool SameFile(const FileStamp& a, const FileStamp& b) { return a.volume == b.volume && a.index == b.index; }

// Still the file that was compared: same file, size and modification time.
inline bool Unchanged(const FileStamp& a, const FileStamp& b) {
  return SameFile(a, b) && a.size == b.size && a.modified == b.modified;
}

struct PlainFile {
  UniqueFd fd;
  FileStamp stamp;
};

// Where a row's file is: its path, and (Linux) the folder that holds it as stamped when
// the command began, with its name there. Everything the command does to the file
// goes through that folder, opened again without following links: a folder on the
// way swapped for a link or another folder since fails with kNotAsCompared.
struct FilePlace {
  std::string path;
  FolderStamp folder;
  std::string name;
};

// The place of `path` now, its folder stamped through `folders`; false with errno.
bool PlaceOf(const std::string& path, FolderStamper& folders, FilePlace& place);

// Opens the file at `place` for reading when it is a plain file, never through a link;
// errno is ELOOP for anything else, kNotAsCompared when its folder is not the one stamped.
bool OpenPlainFile(const FilePlace& place, PlainFile& file);

// Up to `size` bytes at `at` into `buffer`: the count read, 0 at the end, -1 on an error.
int64_t ReadAt(int fd, char* buffer, size_t size, uint64_t at);

enum class Dedupe { kDone, kUnsupported, kDiffers, kError };

// Asks the file system to share `kept`'s bytes with those of `file` (opened from
// `path`), comparing them as it goes. Adds to `shared` what it shared that was not
// shared already; `error` is the errno behind kError.
Dedupe ShareExtents(const PlainFile& kept, const FilePlace& place, const PlainFile& file, uint64_t& shared, int& error);

// What a hard link to the kept copy would hand the checked path in place of its own:
// the owner, the rights or other attributes; nothing when they are the same.
enum class OwnMetadata { kSame, kOwner, kRights, kAttributes };

// Compares the two open files' owner and group, access rights (every mode bit, and the
// access list) and extended attributes (every one that can be listed, names and values).
// False with errno when they cannot be read.
bool CompareMetadata(const PlainFile& kept, const PlainFile& file, OwnMetadata& differs);

// Makes the path of `place` one more name of the open file `kept` (opened from
// `kept_path`), in place of `file` in one step: a new name of the kept file beside it
// is put in its place only while both are still the files compared (`kept.stamp` and
// `file.stamp`), and nothing else that took the name meanwhile is ever replaced.
// errno is kNotAsCompared when either changed, or the folder is not the one stamped.
// Windows closes `file` first, as it replaces no name that is held open.
bool ReplaceByHardLink(const PlainFile& kept, const std::string& kept_path, const FilePlace& place, PlainFile& file);

}  // namespace kit::bytetwin
