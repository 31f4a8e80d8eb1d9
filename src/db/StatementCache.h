#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/SqliteStatement.h"

namespace vintrel::db {

// The prepared statements of one connection, kept for reuse by their text:
// a session runs the same few statements over and over, and compiling them
// costs more than running them. A statement is reset (its locks released,
// its values unbound) before it is kept.
// Thread safety: one thread at a time, like the connection that owns it.
class TStatementCache {
 public:
  using TStatementPtr = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;
  static constexpr std::size_t kCapacity = 16;

  // The kept statement of that text, removed from the cache, or nullptr.
  TStatementPtr Take(const std::string& sql);
  // Keeps a reset statement; the oldest goes when the cache is full.
  void Give(const std::string& sql, TStatementPtr statement) noexcept;
  // Finalizes every kept statement (before the connection closes).
  void Clear() noexcept;

 private:
  std::vector<std::pair<std::string, TStatementPtr>> entries_;
};

}  // namespace vintrel::db
