#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/FDParam.h"
#include "db/SqliteStatement.h"

namespace vintrel::db {

// The prepared statements of one connection, kept for reuse by their text:
// a session runs the same few statements over and over, and compiling them
// costs more than running them. A statement is reset (its locks released)
// before it is kept. Its values stay bound when they are small, and the
// cache remembers them: SQLite compiles a statement again whenever a
// value that its plan depends on (a LIKE pattern) is bound anew, so a value
// that did not change is not bound again.
// Thread safety: one thread at a time, like the connection that owns it.
class TStatementCache {
 public:
  using TStatementPtr = std::unique_ptr<sqlite3_stmt, TStatementFinalizer>;
  static constexpr std::size_t kCapacity = 16;
  // Larger values are unbound before the statement is kept.
  static constexpr std::size_t kMaxKeptValueBytes = 1024;

  struct TKept {
    TStatementPtr statement;  // nullptr when none of that text is kept
    TFDParams bound;          // the values bound to it, in order; empty when none are
  };

  // The kept statement of that text, removed from the cache.
  TKept Take(const std::string& sql);
  // Keeps a statement with the values bound to it (unbinding them when they
  // are large); the oldest goes when the cache is full.
  void Give(const std::string& sql, TStatementPtr statement, TFDParams bound) noexcept;
  // Finalizes every kept statement (before the connection closes).
  void Clear() noexcept;

 private:
  struct TEntry {
    std::string sql;
    TKept kept;
  };
  std::vector<TEntry> entries_;
};

}  // namespace vintrel::db
