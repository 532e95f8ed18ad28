#pragma once
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kit::soak {

// Owners, modes, extended attributes and ACLs mixed into a tree, as a folder shared by
// several users holds them: some entries get another owner and group (only when the
// soak runs as root), a mode of their own (0600, 0644, 0666, setuid 04755 for files;
// 0700, 0755 for folders), a user attribute, and, where the file system takes one, an
// ACL entry for another user.
class TreeDress {
 public:
  TreeDress();
  // Dresses about `share` of the entries under `root` (the root itself not among them),
  // some back in the plain clothes of a new file; returns how many it dressed.
  size_t DressSome(const std::string& root, double share, std::mt19937& random);
  bool OwnersMixed() const { return as_root_; }
  uint64_t AclsSet() const { return acls_; }

 private:
  void Dress(const std::string& path, bool folder, std::mt19937& random);

  const bool as_root_;
  uint64_t acls_ = 0;
};

// Every extended attribute of `path` (not followed if a link), ACLs among them, by name.
std::vector<std::pair<std::string, std::string>> ReadAttributes(const std::string& path);

// Gives `to` the owner, group, mode, extended attributes and ACL of `from` (what the
// caller's rights allow).
void CopyDress(const std::string& from, const std::string& to);

}  // namespace kit::soak
