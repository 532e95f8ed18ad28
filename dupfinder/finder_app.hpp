#pragma once

#include "dupfinder/finder_kind.hpp"

namespace kit::dup {

// The program of a finder kind: a second start hands its paths to the running
// window of the same kind and ends; the first start opens the window and runs
// one batch over its arguments.
int RunFinder(int argc, char** argv, const FinderKind& kind);

}  // namespace kit::dup
