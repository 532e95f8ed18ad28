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

// The wall clock in ns since the epoch, as file times are kept.
int64_t WallClockNs();

// Whether nothing of what a row stands for has changed since `since_ns`: the change
// times of the entry (a link and its end) and, for a folder, of every file directly
// in it, lie well before it. False when that cannot be told.
bool UnchangedSince(const std::string& row_path, int64_t since_ns);

}  // namespace kit::dup
