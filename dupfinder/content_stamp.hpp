#pragma once
#include <cstdint>
#include <string>

namespace kit::dup {

// A number that changes whenever what a row stands for may have changed: for a
// file, its identity, size and times (the change time included, which no one can
// set back); for a folder, its own and those of every file directly in it. 0 when
// that cannot be told (nothing there, or a change too recent to be sure of); two
// stamps that are equal and not 0 mean unchanged contents.
uint64_t ContentStamp(const std::string& row_path);

}  // namespace kit::dup
