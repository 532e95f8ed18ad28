#pragma once
#include <string>
#include <vector>

namespace kit::namecopy {

// The one text the names go to the clipboard as: each name followed by a CR.
std::string ClipboardText(const std::vector<std::string>& names);

}  // namespace kit::namecopy
