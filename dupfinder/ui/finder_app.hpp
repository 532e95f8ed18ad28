#pragma once
#include <functional>

#include "dupfinder/scan/finder_kind.hpp"
#include "dupfinder/ui/window_layout.hpp"

namespace kit::dup {

class TForm1;

// The program of a finder kind: a second start hands its paths to the running
// window of the same kind and ends (when that window goes away before it has taken them
// all, the second start opens the window itself); the first start opens the window, laid out
// as `layout`, and runs one batch over its arguments. `prepare` binds what a kind adds to the window
// before it opens.
int RunFinder(int argc, char** argv, const FinderKind& kind, const WindowLayout& layout,
              const std::function<void(TForm1&)>& prepare = {});

}  // namespace kit::dup
