#include <windows.h>

#include <cstdio>
#include <string>

#include "namecopy/clipboard_text.hpp"
#include "platform/arguments.hpp"
#include "platform/clipboard_owner.hpp"

namespace {

// A windowless program started from Explorer has no error stream: the message then
// goes to a message box, as an unhandled error's would.
void ReportError(const char* message) {
  const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err != nullptr && err != INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "namecopy: %s\n", message);
    std::fflush(stderr);
    return;
  }
  const std::string text = std::string(message) + ".";
  MessageBoxA(nullptr, text.c_str(), "namecopy", MB_OK | MB_ICONERROR);
}

}  // namespace

// Puts the arguments on the clipboard as one text, each followed by a CR.
int main(int argc, char** argv) {
  if (!kit::PublishClipboardText(kit::namecopy::ClipboardText(kit::ArgumentList(argc, argv)))) {
    ReportError("Cannot open clipboard");
    return 1;
  }
  return 0;
}
