/*
 * Returns one process-wide recursive mutex, a function-local static built on first call.
 */
#include "handlers/TreeChangeLock.h"

namespace vintrel::handlers {

std::recursive_mutex& TreeChangeMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace vintrel::handlers
