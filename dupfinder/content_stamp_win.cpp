#include "dupfinder/content_stamp.hpp"

namespace kit::dup {

// Without a change time no one can set back, nothing is sure: every look reads again.
uint64_t ContentStamp(const std::string&) { return 0; }

}  // namespace kit::dup
