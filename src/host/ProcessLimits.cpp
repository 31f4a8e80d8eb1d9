#include "host/ProcessLimits.h"

#include <sqlite3.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "web/Limits.h"

namespace vintrel::host {

void BoundSqliteHeap() {
  // By default each connection's cache takes room for 20 pages at once on
  // its first read (about 90 KB, whatever the limit below): thousands of
  // idle sessions would hold that beyond the limit. Without it pages are
  // taken one by one. Only possible before SQLite initialises, which the
  // limit below does; later calls leave the setting as it is.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_soft_heap_limit64(web::kSqliteSoftHeapLimitBytes);
}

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
      limit.rlim_cur = before;
    }
  }
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < needed) {
    return "Open-file limit " + std::to_string(limit.rlim_cur) + " is below the " + std::to_string(needed) +
           " that the session cap needs" + failure;
  }
  return std::nullopt;
}

}  // namespace vintrel::host
