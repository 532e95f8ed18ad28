#pragma once
#include <string>

namespace kit {

// Whether anything is at `path`: a file, a folder, a device, or a link, even one that leads nowhere.
bool PathTaken(const std::string& path);

}  // namespace kit
