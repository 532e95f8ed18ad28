#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Tells one version of a file from another without reading it: which file it is, its
// size, and when its contents and its other data last changed. A write that puts the
// modification time back still moves the change time, which no program can set.
struct FileStamp {
  uint64_t device = 0;
  uint64_t index = 0;  // the inode; on Windows the file index on its volume
  uint64_t size = 0;
  int64_t modified_ns = 0;
  int64_t changed_ns = 0;

  bool SameFile(const FileStamp& other) const { return device == other.device && index == other.index; }
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of an open file (on Windows a C runtime descriptor), or of the file a path names
// after its links; nothing when it cannot be looked at.
std::optional<FileStamp> StampOfOpenFile(int fd);
std::optional<FileStamp> StampOfPath(const std::string& path);

}  // namespace kit
