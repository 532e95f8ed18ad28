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

// The same place as `real_path` (a folder on `device`) through a mount of the whole file
// system, when `real_path` lies under a bind mount of a part of it and such a mount is
// seen here: "/data/sub/x" for "/mnt/x" where /mnt binds /data/sub. Empty otherwise.
std::string PathThroughWholeMount(const std::string& real_path, dev_t device);

// A mount point as /proc/self/mountinfo spells it, with its octal escapes (\040) undone.
std::string DecodeMountInfoField(std::string_view field);

}  // namespace kit
