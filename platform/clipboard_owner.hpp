#pragma once
#include <string>

namespace kit {

// Puts text on the X11 CLIPBOARD selection. A background process (never a child of the
// caller, detached from its terminal and its open files) owns the selection and serves
// the text to every program that pastes until another program takes the clipboard,
// then ends. Returns true once that process owns the selection; false when there is no
// display or the selection could not be taken, in which case the clipboard is unchanged.
// It forks and goes on in the forked process: call it from a single-threaded program.
bool PublishClipboardText(std::string text);

}  // namespace kit
