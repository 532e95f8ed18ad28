#pragma once
#include "dupfinder/rows/keep_rules.hpp"
#include "dupfinder/session/finder_session.hpp"

namespace kit::dup {

// "Отметить копии, кроме": which copy of each partner group stays unchecked
// (dupfinder/rows/keep_rules.hpp).
enum class KeepRule {
  kInSelectedFolder,  // the copies in the folders of the selected rows or below them
  kOldest,            // the copy changed first
  kNewest,            // the copy changed last
  kShortestPath,      // the copy with the shortest path
};

// Runs `rule` as a command of the session, once nothing else runs. The time rules
// read the times with `read` on a worker thread; after their Cancel the checks stay
// as they were.
void RunKeepRule(FinderSession& session, KeepRule rule, ModTimeReader read = ReadModTime);

}  // namespace kit::dup
