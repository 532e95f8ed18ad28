#pragma once
#ifndef _WIN32
#include <sys/mount.h>
#endif

#include <string>

namespace kit::dup::testing {

// Binds `source` onto `target` for the life of the object. Where mounting is not
// permitted (not root, no mount namespace of our own) `ok()` is false and tests skip.
class BindMount {
 public:
#ifdef _WIN32  // no bind mounts there
  BindMount(const std::string&, std::string target) : target_(std::move(target)) {}
#else
  BindMount(const std::string& source, std::string target) : target_(std::move(target)) {
    ok_ = ::mount(source.c_str(), target_.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (ok_) ::umount2(target_.c_str(), MNT_DETACH);
  }
#endif
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string target_;
  bool ok_ = false;
};

}  // namespace kit::dup::testing
