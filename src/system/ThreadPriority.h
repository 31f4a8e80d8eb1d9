#pragma once

namespace vintrel::system {

// Raises the calling thread's nice value by `niceIncrement` (> 0 lowers its
// priority); the process's other threads keep theirs. Failure is ignored:
// the thread then runs at the usual priority.
void LowerThisThreadPriority(int niceIncrement) noexcept;

}  // namespace vintrel::system
