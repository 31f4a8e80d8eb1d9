#include "db/SqliteHeap.h"

#include <sqlite3.h>

namespace vintrel::db {

void BoundSqliteHeap(std::int64_t softLimitBytes) {
  // By default each connection's cache takes room for 20 pages at once on
  // its first read (about 90 KB, whatever the limit below): thousands of
  // idle sessions would hold that beyond the limit. Without it pages are
  // taken one by one. Only possible before SQLite initialises, which the
  // limit below does; later calls leave the setting as it is.
  sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
  sqlite3_soft_heap_limit64(softLimitBytes);
}

}  // namespace vintrel::db
