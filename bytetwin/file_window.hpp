#pragma once

class QKeyEvent;

namespace kit::dup {
class TForm1;
}

namespace kit::bytetwin {

// The list's key-down handler: no key has a command of the program's own, so it
// does nothing, and the list's own keyboard handling goes on unchanged.
void ListView1KeyDown(QKeyEvent& event);

// Binds what the file finder adds to the shared window: `ListView1KeyDown`.
void PrepareWindow(dup::TForm1& form);

}  // namespace kit::bytetwin
