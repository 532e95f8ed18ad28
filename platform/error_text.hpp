#pragma once
#include <string>

namespace kit {

// The text an error box shows for a message: a full stop is appended when the last
// character comes after "." in code order (bytes compared unsigned).
std::string ErrorBoxText(std::string message);

}  // namespace kit
