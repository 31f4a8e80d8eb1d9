/*
 * Sets process-wide limits at start: it passes the shared SQLite heap bound on and lifts the
 * open-file soft limit up to the hard limit, reporting any shortfall.
 */
#include "host/ProcessLimits.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "db/SqliteHeap.h"
#include "web/Limits.h"

namespace vintrel::host {

void BoundSqliteHeap() { db::BoundSqliteHeap(web::kSqliteSoftHeapLimitBytes); }

std::optional<std::string> RaiseOpenFileLimit(std::size_t needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
    return std::string("Cannot read the open-file limit: ") + std::strerror(errno);
  }
  std::string failure;
  if (limit.rlim_cur < limit.rlim_max) {
    const rlim_t before = limit.rlim_cur;
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      failure = std::string(" (raising it failed: ") + std::strerror(errno) + ")";
      // The failed setrlimit left the limit unchanged, so the check below uses the old value.
      limit.rlim_cur = before;
    }
  }
  // An unlimited soft limit never falls short. For example, 1024 against 1100 needed gives a line,
  // with the raising failure appended when there was one.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    return "Open-file limit " + std::to_string(limit.rlim_cur) + " is below the " + std::to_string(needed) +
           " that the session cap needs" + failure;
  }
  return std::nullopt;
}

}  // namespace vintrel::host
