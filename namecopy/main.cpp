#include <cstdio>
#include <string>

#include "platform/arguments.hpp"
#include "platform/clipboard_owner.hpp"

// Puts the arguments on the clipboard as one text, each followed by a CR.
int main(int argc, char** argv) {
  std::string text;
  for (const std::string& name : kit::ArgumentList(argc, argv)) {
    text += name;
    text += '\r';
  }
  if (!kit::PublishClipboardText(std::move(text))) {
    std::fputs("namecopy: Cannot open clipboard\n", stderr);
    return 1;
  }
  return 0;
}
