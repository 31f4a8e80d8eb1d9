#include "system/ThreadPriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vintrel::system {

void LowerThisThreadPriority(int niceIncrement) noexcept {
  if (niceIncrement <= 0) return;
  // Linux applies a nice value to the calling thread alone when given its tid.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceIncrement);
}

}  // namespace vintrel::system
