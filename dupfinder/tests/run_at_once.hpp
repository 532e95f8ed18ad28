#pragma once
#include <exception>
#include <functional>

namespace kit::dup::testing {

// A session's work run on the caller's thread, its end told at once, as a fake view
// runs it in place of the background jobs.
inline void RunAtOnce(const std::function<void()>& work, const std::function<void(std::exception_ptr)>& done) {
  std::exception_ptr error;
  try {
    work();
  } catch (...) {
    error = std::current_exception();
  }
  done(error);
}

}  // namespace kit::dup::testing
