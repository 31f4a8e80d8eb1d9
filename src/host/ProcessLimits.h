#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace vintrel::host {

// Bounds the memory SQLite may hold across all sessions' connections
// (kSqliteSoftHeapLimitBytes), and makes page caches grow page by page.
// Process-wide; call once at start, before any database is opened.
void BoundSqliteHeap();

// Raises the soft limit of open files to the hard limit, since services
// often start at 1024 while every live session may hold the database file
// open. Returns a line for the log when the limit stays below `needed`.
// Process-wide; call once at start, before threads open files.
std::optional<std::string> RaiseOpenFileLimit(std::size_t needed);

}  // namespace vintrel::host
