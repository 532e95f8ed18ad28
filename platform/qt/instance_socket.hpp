#pragma once
#include <QString>
#include <cstdint>

namespace kit {

// An exclusive lock on the name `path`, held for the lifetime of the object, so
// that two copies started at once decide one after the other who listens.
class InstanceNameLock {
 public:
  explicit InstanceNameLock(const QString& path);
  ~InstanceNameLock();
  InstanceNameLock(const InstanceNameLock&) = delete;
  InstanceNameLock& operator=(const InstanceNameLock&) = delete;

 private:
  intptr_t handle_ = -1;
};

}  // namespace kit
