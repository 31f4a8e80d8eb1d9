#include "db/StatementCache.h"

#include <sqlite3.h>

namespace vintrel::db {

TStatementCache::TStatementPtr TStatementCache::Take(const std::string& sql) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first == sql) {
      TStatementPtr statement = std::move(it->second);
      entries_.erase(it);
      return statement;
    }
  }
  return nullptr;
}

void TStatementCache::Give(const std::string& sql, TStatementPtr statement) noexcept {
  if (!statement) return;
  // Release the statement's read or write lock at once and drop its values.
  sqlite3_reset(statement.get());
  sqlite3_clear_bindings(statement.get());
  try {
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.emplace_back(sql, std::move(statement));
  } catch (...) {
    // Out of memory: the statement is simply finalized.
  }
}

void TStatementCache::Clear() noexcept { entries_.clear(); }

}  // namespace vintrel::db
