#pragma once
#include <string>

namespace kit {

// Puts text on the X11 CLIPBOARD selection. A background process, detached from the
// caller's session and open files, owns the selection and serves the text to every
// program that pastes until another program takes the clipboard, then ends. Returns true
// once the selection is owned; false when there is no display or the selection could
// not be taken, in which case the clipboard is unchanged.
// The owner is a forked child of the caller: call this from a single-threaded program
// that ends soon after, as init then adopts the owner and reaps it when it ends.
bool PublishClipboardText(std::string text);

}  // namespace kit
