#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/SqliteDb.h"
#include "history/ChangeRecorder.h"

namespace vintrel::history {

// One recorded change as the reader returns it.
struct THistoryEntry {
  std::int64_t id = 0;
  std::string at;
  std::string user;
  std::string client;
  std::string document;
  std::string action;
  std::string table;
  std::optional<std::int64_t> undoOf;
  std::int64_t rowCount = 0;     // rows the change touched
  std::vector<TRowChange> rows;  // the first kMaxListedRows of them
};

// A listed entry carries at most this many of its rows (a branch delete
// may hold thousands); rowCount tells how many there are.
inline constexpr std::int64_t kMaxListedRows = 200;

// Only the entries that touched the row with this key text of this table.
struct THistoryFilter {
  std::string table;  // empty: every entry
  std::string key;
};

struct THistoryPage {
  std::int64_t total = 0;  // entries that match the filter
  std::vector<THistoryEntry> entries;  // newest first
};

// Reads a page of entries, newest first, in one read transaction; the
// history file is attached (and created) when needed.
// Thread safety: the connection's thread.
THistoryPage ReadHistory(db::TSqliteDb db, const THistoryFilter& filter, std::int64_t offset, std::int64_t limit);

}  // namespace vintrel::history
