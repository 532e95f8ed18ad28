#pragma once
#include <sys/types.h>

#include <string>
#include <string_view>

namespace kit {

// The mount point that holds `real_path` (an absolute path without symbolic links,
// "." or ".."), whose device is `device`. Taken from /proc/self/mountinfo (bind mounts
// are mounts of their own: rename(2) cannot cross them); when that is unreadable or
// disagrees with `device` (a subvolume), the highest folder above `real_path` still on
// `device`. Empty when neither works.
std::string MountPointOf(const std::string& real_path, dev_t device);

// A mount point as /proc/self/mountinfo spells it, with its octal escapes (\040) undone.
std::string DecodeMountInfoField(std::string_view field);

}  // namespace kit
