#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace kit {

// Which folder a path led to when the user was asked about something in it: the path
// that reaches it with no symbolic link on the way (the links the user's path went
// through were followed once, then), and the folder's device and inode. Actions on its
// entries open it again through VerifiedFolder (Linux).
struct FolderStamp {
  std::string path;  // absolute, without links, "." or ".."; empty where none was taken
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FolderStamp&, const FolderStamp&) = default;
};

// The stamps of many folders, one after another: the last folder's is kept, as the
// entries of one folder usually come together.
class FolderStamper {
 public:
  std::optional<FolderStamp> Stamp(const std::string& folder);

 private:
  std::string last_;
  std::optional<FolderStamp> last_stamp_;
};

}  // namespace kit
