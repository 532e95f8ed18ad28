/*
 * Finds the mount point holding a path in two ways. The first is the longest mount point in
 * /proc/self/mountinfo that contains the path, used only when stat reports the expected device for
 * it. Otherwise it walks up from the path with stat to the highest folder still on that device.
 * Mount points from mountinfo have their octal escapes decoded before they are compared.
 */
#include "platform/mount_point.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace kit {
namespace {

// Matches whole components: /mnt/a is under /mnt but /mnt/ab is not, and "/" holds every path.
bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path.compare(0, folder.size(), folder) == 0 && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string FromMountInfo(const std::string& real_path) {
  std::ifstream in("/proc/self/mountinfo");
  std::string line, best;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, parent, numbers, root, point;
    // The fifth field of a mountinfo line is the mount point; a line with fewer fields is skipped.
    if (!(fields >> id >> parent >> numbers >> root >> point)) continue;
    point = DecodeMountInfoField(point);
    // Later lines are mounted over earlier ones at the same place: the last wins a tie.
    if (IsUnder(real_path, point) && point.size() >= best.size()) best = point;
  }
  return best;
}

// "/a" and a path without any slash both give "/".
std::string ParentOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string ByWalkingUp(const std::string& real_path, dev_t device) {
  struct stat st;
  // The path itself must be on the device, or the walk has no starting point.
  if (::stat(real_path.c_str(), &st) != 0 || st.st_dev != device) return {};
  std::string top = real_path;
  while (top != "/") {
    const std::string parent = ParentOf(top);
    // The walk stops at the first parent that is on another device or cannot be looked at; the
    // last folder reached is the top of this mount.
    if (::stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    top = parent;
  }
  return top;
}

}  // namespace

std::string DecodeMountInfoField(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Only a backslash followed by three octal digits, the first 0..3 so the value fits a byte (at
    // most 255), is decoded: "\040" becomes a space; anything else is copied as it is.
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
  const std::string point = FromMountInfo(real_path);
  struct stat st;
  // A mountinfo answer whose device differs from `device` is discarded in favour of the walk.
  if (!point.empty() && ::stat(point.c_str(), &st) == 0 && st.st_dev == device) return point;
  return ByWalkingUp(real_path, device);
}

}  // namespace kit
