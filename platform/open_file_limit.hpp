#pragma once

namespace kit {

// Raises the soft limit of open files to the hard one: deep trees keep one folder
// open per level of a walk.
void RaiseOpenFileLimit();

}  // namespace kit
