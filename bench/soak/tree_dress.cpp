/*
 * Gives entries of a test tree mixed owners, modes, a user extended attribute and a POSIX access
 * ACL, and copies such dress from one path to another. DressSome walks the tree once to collect
 * readable folders and regular files. It then dresses each with probability `share`, drawing every
 * choice from the caller's generator. Dress strips the two attributes it may set, then sets owner,
 * mode and maybe attributes, counting each ACL the file system accepts in acls_. ReadAttributes
 * lists extended attributes without following links, and CopyDress uses it to make the target's
 * attributes those of the source.
 */
#include "bench/soak/tree_dress.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace kit::soak {
namespace {

constexpr uid_t kOtherUsers[] = {4242, 4243};
constexpr uint32_t kAclUser = 4244;  // the user an ACL entry lets read
constexpr const char* kAclName = "system.posix_acl_access";

// Low byte first, as the kernel's ACL format is little-endian.
void Put16(std::string& out, uint16_t value) {
  for (int i = 0; i < 2; ++i) out += static_cast<char>(value >> (8 * i));
}
void Put32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}

// An access ACL as the kernel stores it (little-endian version 2, entries by tag):
// the mode's owner, group and other bits, and a read entry for kAclUser.
std::string AclWithReader(mode_t mode) {
  constexpr uint32_t kUndefined = 0xffffffffu;
  // Splits the mode into three rwx groups, so 0640 gives owner 6, group 4 and other 0.
  const uint16_t owner = (mode >> 6) & 7, group = (mode >> 3) & 7, other = mode & 7;
  std::string acl;
  Put32(acl, 2);
  const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    Put16(acl, tag);
    Put16(acl, perm);
    Put32(acl, id);
  };
  entry(0x01, owner, kUndefined);      // ACL_USER_OBJ
  entry(0x02, 4, kAclUser);            // ACL_USER
  entry(0x04, group, kUndefined);      // ACL_GROUP_OBJ
  // The mask limits the group entry and named-user entries, so it must include read (4) for
  // kAclUser's entry to grant anything.
  entry(0x10, group | 4, kUndefined);  // ACL_MASK
  entry(0x20, other, kUndefined);      // ACL_OTHER
  return acl;
}

}  // namespace

// Owners can be changed only as root, so this check is made once here.
TreeDress::TreeDress() : as_root_(::geteuid() == 0) {}

size_t TreeDress::DressSome(const std::string& root, double share, std::mt19937& random) {
  std::vector<std::pair<std::string, bool>> entries;
  std::error_code error;
  // skip_permission_denied passes over folders that cannot be opened instead of ending at them; an
  // increment error ends the walk with what was gathered.
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code kind_error;
    // symlink_status makes links show as links, so they are neither collected nor dressed through.
    const fs::file_status status = it->symlink_status(kind_error);
    if (kind_error) continue;
    // What cannot be read stays so: a row's size cell tells it, and its change is the mutator's.
    const bool readable = (status.permissions() & fs::perms::owner_read) != fs::perms::none;
    // Paths are gathered before any dressing, so mode and owner changes cannot affect the walk.
    if (readable && (fs::is_directory(status) || fs::is_regular_file(status)))
      entries.emplace_back(it->path().string(), fs::is_directory(status));
  }
  size_t dressed = 0;
  for (const auto& [path, folder] : entries) {
    // Each entry is drawn on its own, so the count varies around `share` times the number of
    // entries.
    if (!std::bernoulli_distribution(share)(random)) continue;
    Dress(path, folder, random);
    ++dressed;
  }
  return dressed;
}

void TreeDress::Dress(const std::string& path, bool folder, std::mt19937& random) {
  // pick(n) is uniform over 0..n-1.
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // Plain clothes one time in four: what a new file of the soak's user has.
  const bool plain = pick(4) == 0;
  ::lremovexattr(path.c_str(), kAclName);
  ::lremovexattr(path.c_str(), "user.soak");
  // The owner first: a change of owner takes a set-user-ID bit away.
  if (as_root_) {
    // Plain means user and group 0; otherwise user and group are drawn separately from kOtherUsers
    // and may differ.
    const uid_t user = plain ? 0 : kOtherUsers[pick(2)];
    const gid_t group = plain ? 0 : kOtherUsers[pick(2)];
    ::lchown(path.c_str(), user, group);
  }
  static constexpr mode_t kFileModes[] = {0600, 0644, 0666, 04755};
  static constexpr mode_t kFolderModes[] = {0700, 0755};
  // Plain gives 0755 for a folder and 0644 for a file; otherwise one mode is drawn from the
  // tables.
  const mode_t mode = plain ? (folder ? 0755 : 0644) : folder ? kFolderModes[pick(2)] : kFileModes[pick(4)];
  ::chmod(path.c_str(), mode);
  // Plain clothes end here with neither a user attribute nor an ACL, since both were removed
  // above.
  if (plain) return;
  if (pick(2) == 0) {
    const std::string value = "soak " + std::to_string(pick(3));
    ::lsetxattr(path.c_str(), "user.soak", value.data(), value.size(), 0);
  }
  if (pick(3) == 0) {
    // The ACL is built from the mode just set, so its owner, group and other entries agree with
    // it. On a file system without ACLs lsetxattr fails and nothing is counted.
    const std::string acl = AclWithReader(mode);
    if (::lsetxattr(path.c_str(), kAclName, acl.data(), acl.size(), 0) == 0) ++acls_;
  }
}

std::vector<std::pair<std::string, std::string>> ReadAttributes(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> attributes;
  // The first call, with no buffer, asks for the list's size; 0 or an error gives no attributes.
  const ssize_t size = ::llistxattr(path.c_str(), nullptr, 0);
  if (size <= 0) return attributes;
  std::string list(static_cast<size_t>(size), '\0');
  const ssize_t got = ::llistxattr(path.c_str(), list.data(), list.size());
  // The list holds names ending in NUL bytes; `got` bounds the walk, because the list may change
  // between the two calls.
  for (size_t at = 0; got > 0 && at < static_cast<size_t>(got);) {
    const std::string name(list.c_str() + at);
    at += name.size() + 1;
    // Values start in a 256-byte buffer; ERANGE means the value is longer, so its size is asked
    // for and the read redone.
    std::string value(256, '\0');
    ssize_t length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    if (length < 0 && errno == ERANGE) {
      value.resize(static_cast<size_t>(std::max<ssize_t>(0, ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0))));
      length = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    }
    // A failed read keeps the name with an empty value rather than dropping it.
    value.resize(length > 0 ? static_cast<size_t>(length) : 0);
    attributes.emplace_back(name, std::move(value));
  }
  // Sorted by name, then value, so the lists of two paths can be compared with ==.
  std::sort(attributes.begin(), attributes.end());
  return attributes;
}

void CopyDress(const std::string& from, const std::string& to) {
  struct stat st;
  // The owner is set before the mode, since a change of owner can clear a set-user-ID bit; the
  // mode keeps only permission and special bits.
  if (::lstat(from.c_str(), &st) != 0) return;
  ::lchown(to.c_str(), st.st_uid, st.st_gid);
  ::chmod(to.c_str(), st.st_mode & 07777);
  // Every attribute of `to` is removed before those of `from` are set, so `to` keeps none of its
  // own that `from` lacks.
  for (const auto& [name, value] : ReadAttributes(to)) ::lremovexattr(to.c_str(), name.c_str());
  for (const auto& [name, value] : ReadAttributes(from))
    ::lsetxattr(to.c_str(), name.c_str(), value.data(), value.size(), 0);
}

}  // namespace kit::soak
