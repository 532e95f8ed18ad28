#include <windows.h>

#include <cstring>

#include "platform/clipboard_owner.hpp"
#include "platform/cp1251.hpp"
#include "platform/win/wide_text.hpp"

namespace kit {
namespace {

// A movable global block holding `size` bytes from `data`; null when out of memory.
HGLOBAL GlobalCopy(const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (block == nullptr) return nullptr;
  std::memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  return block;
}

bool SetData(UINT format, const void* data, size_t size) {
  HGLOBAL block = GlobalCopy(data, size);
  if (block == nullptr) return false;
  if (SetClipboardData(format, block) != nullptr) return true;  // the clipboard owns it now
  GlobalFree(block);
  return false;
}

}  // namespace

// The Win32 clipboard keeps the data itself once handed over: no owner has to stay.
// The text goes on as Unicode and, for programs that read only 8-bit text, as
// Windows-1251 with the Russian locale, so that Windows converts it back correctly.
bool PublishClipboardText(std::string text) {
  const std::wstring wide = WideText(text);
  std::string ansi;
  for (char32_t c : std::u32string(wide.begin(), wide.end())) {
    const Cp1251Encoding one = Utf8ToCp1251(Utf8Of(c));
    ansi += one.ok() ? one.bytes : std::string("?");
  }
  const LCID russian = MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT);

  // A hidden message-only window owns the clipboard while we write it.
  HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!OpenClipboard(window)) {
    if (window != nullptr) DestroyWindow(window);
    return false;
  }
  bool ok = EmptyClipboard() != 0;
  ok = ok && SetData(CF_UNICODETEXT, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  ok = ok && SetData(CF_TEXT, ansi.c_str(), ansi.size() + 1);
  ok = ok && SetData(CF_LOCALE, &russian, sizeof russian);
  CloseClipboard();
  if (window != nullptr) DestroyWindow(window);
  return ok;
}

}  // namespace kit
