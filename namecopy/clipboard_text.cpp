/*
 * Joins the names into one clipboard text, putting a CR after each name, including the last.
 */
#include "namecopy/clipboard_text.hpp"

namespace kit::namecopy {

std::string ClipboardText(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) {
    text += name;
    text += '\r';
  }
  return text;
}

}  // namespace kit::namecopy
