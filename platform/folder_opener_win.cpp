#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include "platform/folder_opener.hpp"
#include "platform/win/wide_text.hpp"

namespace kit {

// The shell's "open" verb on the folder, enclosed in double quotes, with empty parameters
// and working folder. The shell starts the file manager and returns; what it does with
// the folder is not looked at.
int OpenFolder(const std::string& dir) {
  const std::wstring target = L"\"" + WideText(dir) + L"\"";
  ShellExecuteW(nullptr, L"open", target.c_str(), L"", L"", SW_SHOW);
  return 0;
}

}  // namespace kit
