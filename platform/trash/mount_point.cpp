/*
 * Finds the mount point holding an absolute, link-free path. For a path under a bind mount of a
 * part of a file system, it also finds the same place through a mount of the whole file system.
 * Each public call rereads /proc/self/mountinfo and takes the longest mount point over the path.
 * stat then checks that mountinfo's answer agrees with the device. MountPointOf falls back to
 * climbing parent folders while the device stays the same.
 */
#include "platform/trash/mount_point.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace kit {
namespace {

// Matches whole components only: /mnt/ab is not under /mnt/a, since the next character is b, not a
// slash.
bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

struct MountLine {
  std::string device;  // "major:minor"
  std::string root;    // the folder of the file system seen at `point`
  std::string point;
};

std::vector<MountLine> ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  std::vector<MountLine> mounts;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent;
    MountLine mount;
    // The first five fields are mount id, parent id, major:minor, root and mount point; shorter
    // lines are skipped. Blanks inside fields are escaped, so splitting on blanks is exact.
    if (!(fields >> id >> parent >> mount.device >> mount.root >> mount.point)) continue;
    mount.root = DecodeMountInfoField(mount.root);
    mount.point = DecodeMountInfoField(mount.point);
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

const MountLine* Holding(const std::vector<MountLine>& mounts, const std::string& real_path) {
  const MountLine* best = nullptr;
  for (const MountLine& mount : mounts) {
    // Later lines are mounted over earlier ones at the same place: the last wins a tie.
    if (IsUnder(real_path, mount.point) && (!best || mount.point.size() >= best->point.size())) best = &mount;
  }
  return best;
}

std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // /a/b gives /a; /a and a name without a slash both give /.
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string ByWalkingUp(const std::string& real_path, dev_t device) {
  struct stat st;
  if (::stat(real_path.c_str(), &st) != 0 || st.st_dev != device) return {};
  std::string top = real_path;
  // Climbs until a parent is on another device or cannot be stat'ed; top is then the highest
  // folder still on device.
  while (top != "/") {
    const std::string parent = ParentOf(top);
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

}  // namespace

std::string DecodeMountInfoField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits, the first from 0 to 3, is decoded, so the
    // value fits a byte: \040 is 4*8 = 32, a space. Anything else, such as \09, is copied as it
    // stands.
    if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' && field[i + 2] >= '0' &&
        field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

std::string MountPointOf(const std::string& real_path, dev_t device) {
  const auto mounts = ReadMountInfo();
  const MountLine* held = Holding(mounts, real_path);
  const std::string point = held ? held->point : std::string();
  struct stat st;
  // The mountinfo answer is used only when stat agrees it lies on device.
  if (!point.empty() && ::stat(point.c_str(), &st) == 0 && st.st_dev == device) return point;
  return ByWalkingUp(real_path, device);
}

std::string PathThroughWholeMount(const std::string& real_path, dev_t device) {
  const auto mounts = ReadMountInfo();
  const MountLine* held = Holding(mounts, real_path);
  const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  if (!held || held->root == "/" || held->device != number) return {};
  // For /mnt/x under a mount at /mnt whose root is /sub, inside is /sub/x; a whole mount at /data
  // then gives /data/sub/x.
  const std::string inside = held->root + (held->point == "/" ? real_path : real_path.substr(held->point.size()));
  struct stat want;
  if (::stat(real_path.c_str(), &want) != 0) return {};
  for (const MountLine& whole : mounts) {
    if (whole.device != number || whole.root != "/") continue;
    const std::string path = whole.point == "/" ? inside : whole.point + inside;
    struct stat st;
    // Another mount may cover a folder on the way: only the very same folder counts.
    if (::stat(path.c_str(), &st) == 0 && st.st_dev == want.st_dev && st.st_ino == want.st_ino) return path;
  }
  return {};
}

}  // namespace kit
