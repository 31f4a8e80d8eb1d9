/*
 * Keeps reset statements in insertion order in a vector, searched linearly by text. Take removes
 * the entry it returns, so only one TSqliteStatement holds a kept statement at a time; Give
 * appends at the back and, once kCapacity is reached, drops the front, the oldest.
 */
#include "db/StatementCache.h"

#include <sqlite3.h>

#include <variant>

namespace vintrel::db {

namespace {

std::size_t ValueBytes(const TFDParams& values) {
  std::size_t bytes = 0;
  for (const TFDParam& value : values) {
    // Only text values count toward kMaxKeptValueBytes: two 600-byte strings make 1200 and are
    // unbound.
    if (const auto* text = std::get_if<std::string>(&value)) bytes += text->size();
  }
  return bytes;
}

}  // namespace

TStatementCache::TKept TStatementCache::Take(const std::string& sql) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->sql == sql) {
      TKept kept = std::move(it->kept);
      entries_.erase(it);
      return kept;
    }
  }
  return {};
}

void TStatementCache::Give(const std::string& sql, TStatementPtr statement, TFDParams bound) noexcept {
  if (!statement) return;
  // Release the statement's read or write lock at once.
  sqlite3_reset(statement.get());
  if (bound.empty() || ValueBytes(bound) > kMaxKeptValueBytes) {
    sqlite3_clear_bindings(statement.get());
    bound.clear();
  }
  try {
    if (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
    entries_.push_back({sql, {std::move(statement), std::move(bound)}});
  } catch (...) {
    // Out of memory: the statement is simply finalized.
  }
}

void TStatementCache::Clear() noexcept { entries_.clear(); }

}  // namespace vintrel::db
