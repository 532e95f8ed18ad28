#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace kit::dup {

// One place on disk: a name in a folder, the folder known by device and inode.
// Two paths name the same entry when these agree, whichever links or bind
// mounts led to the folder. A hard link is an entry of its own. With an empty
// name it stands for the folder itself.
struct EntryId {
  uint64_t device = 0;
  uint64_t inode = 0;
  std::string name;
  friend bool operator==(const EntryId&, const EntryId&) = default;
};

struct EntryIdHash {
  size_t operator()(const EntryId& id) const;
};

// Looks up the identities of absolute paths in normal form. Remembers the last
// folder looked at, since the files of one folder come one after another.
class EntryResolver {
 public:
  // The entry `path` names: the folder that holds it, its last component kept.
  // False when that folder cannot be looked at.
  bool Entry(const std::string& path, EntryId& id);
  // The entry whose contents `path` reads: a link is followed to its end. False
  // when there is nothing to read there (missing, or a link that points nowhere).
  bool Contents(const std::string& path, EntryId& id);
  // What a result row stands for: a folder itself, or the entry of a file.
  bool Place(const std::string& path, EntryId& id);

 private:
  bool FolderOf(const std::string& path, EntryId& id);

  std::string last_folder_;
  uint64_t last_device_ = 0;
  uint64_t last_inode_ = 0;
  bool has_last_ = false;
};

}  // namespace kit::dup
