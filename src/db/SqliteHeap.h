#pragma once

#include <cstdint>

namespace vintrel::db {

// Bounds the memory SQLite may hold across all connections of the process
// (a soft limit: past it SQLite frees cache pages before it takes more),
// and makes page caches grow page by page.
// Process-wide; call once at start, before any database is opened.
void BoundSqliteHeap(std::int64_t softLimitBytes);

}  // namespace vintrel::db
