#pragma once

#include "dupfinder/ui/window_layout.hpp"

namespace kit::dup {
class TForm1;
}

namespace kit::bytetwin {

// The file finder's window.
inline const dup::WindowLayout kFileWindow{
    220, 174, 712, 433, {150, 270, 80, 100, 100}, "456", "Check duplicate", "CRC файла"};

// "Заменить отмеченные ссылками на копию": the window's questions and messages
// for ReplaceCheckedWithLinks.
void ReplaceWithLinks1Click(dup::TForm1& form);

// Binds what the file finder adds to the shared window: the popup item
// `ReplaceWithLinks1`, which the folder finder has not.
void PrepareWindow(dup::TForm1& form);

}  // namespace kit::bytetwin
