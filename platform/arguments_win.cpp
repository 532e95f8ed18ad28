#include <windows.h>

#include "platform/arguments.hpp"
#include "platform/command_line.hpp"
#include "platform/win/wide_text.hpp"

namespace kit {

// The C runtime's argv follows other quoting rules and the ANSI code page: the
// arguments come from the process's own command-line text instead.
std::vector<std::string> ArgumentList(int, const char* const*) {
  const wchar_t* line = GetCommandLineW();
  const std::u16string_view text(reinterpret_cast<const char16_t*>(line), wcslen(line));
  std::vector<std::string> args;
  const std::vector<std::u16string> all = SplitCommandLine(text);
  for (size_t i = 1; i < all.size(); ++i)
    args.push_back(Utf8Text(std::wstring_view(reinterpret_cast<const wchar_t*>(all[i].data()), all[i].size())));
  return args;
}

}  // namespace kit
