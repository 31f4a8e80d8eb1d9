#pragma once

#include <mutex>

namespace vintrel::handlers {

// The lock that serialises the tree's changes across the sessions of this
// process. An add computes the new id from the highest existing child and
// then inserts it: the lock keeps two adds from computing the same id and an
// add from slipping into a branch being deleted. The change step holds it
// around the whole recorded change as well (so two sessions never collide
// on the change's transaction), and the tree's routines take it again
// inside, hence recursive.
// Thread safety: a mutex; any request thread.
std::recursive_mutex& TreeChangeMutex();

}  // namespace vintrel::handlers
