#pragma once
#ifdef _WIN32
#include <windows.h>
#endif

namespace kit {

// The calling thread's own object of type T, made on first use and destroyed when
// the thread ends.
template <typename T>
T& PerThread() {
#ifdef _WIN32
  // MinGW frees a thread's thread_local storage before it runs the destructors of
  // the objects in it; the system's fiber-local storage ends them in time instead.
  static const DWORD index = FlsAlloc([](void* object) { delete static_cast<T*>(object); });
  auto* object = static_cast<T*>(FlsGetValue(index));
  if (object == nullptr) {
    object = new T();
    FlsSetValue(index, object);
  }
  return *object;
#else
  thread_local T object;
  return object;
#endif
}

}  // namespace kit
