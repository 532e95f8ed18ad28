#include <cstdio>
#include <string>

#include "namecopy/clipboard_text.hpp"
#include "platform/arguments.hpp"
#include "platform/clipboard_owner.hpp"

// Puts the arguments on the clipboard as one text, each followed by a CR.
int main(int argc, char** argv) {
  if (!kit::PublishClipboardText(kit::namecopy::ClipboardText(kit::ArgumentList(argc, argv)))) {
    std::fputs("namecopy: Cannot open clipboard\n", stderr);
    return 1;
  }
  return 0;
}
