#pragma once

// One object per thread, made at its first use there and destroyed when the thread ends.
//
//   auto& formats = threadCache<std::map<std::string, Format>, struct FormatsTag>();
//
// In place of a `thread_local` object with a destructor: the C++ runtime registers such an object's
// destruction under the dynamic loader's lock, and the start-up loads the player library on a
// thread of its own for a quarter of a second while the screens go on building and painting, so a
// first use there waited for the whole load. This keeps the object under a thread key, which takes
// no lock of the loader. `Tag` tells apart caches of the same type.

#include <pthread.h>

namespace corvanta::async {

template <typename T, typename Tag>
T& threadCache() {
  static const pthread_key_t key = [] {
    pthread_key_t made;
    pthread_key_create(&made, [](void* value) { delete static_cast<T*>(value); });
    return made;
  }();
  auto* value = static_cast<T*>(pthread_getspecific(key));
  if (!value) {
    value = new T();
    pthread_setspecific(key, value);
  }
  return *value;
}

}  // namespace corvanta::async
