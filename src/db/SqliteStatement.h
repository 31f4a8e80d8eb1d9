#pragma once

#include <memory>
#include <string>

#include "db/FDParam.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vintrel::db {

struct TStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};

class TStatementCache;

// One prepared engine statement. When the object goes it is finalized, or,
// when it came with a cache, reset and kept there; either way no engine
// lock outlives the code that ran it.
// Thread safety: one thread at a time, like the connection it runs on.
class TSqliteStatement {
 public:
  // Prepares exactly one statement. Fails with the engine's message, or,
  // with ownerName as prefix, when the text is empty or holds a second
  // statement (a second statement could be smuggled in by text pasting).
  // With a cache, a kept statement of the same text is reused.
  TSqliteStatement(sqlite3* db, const std::string& sql, const std::string& ownerName,
                   TStatementCache* cache = nullptr);
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Binds the values to the "?" placeholders in order; their number must
  // match the statement's. A kept statement's value that equals the new one
  // is left as it is, so that its plan stays valid.
  void Bind(const TFDParams& params);

  // Runs one step: true when a row is ready, false when the statement is
  // done. Fails with the engine's message.
  bool Step();

  // Steps until done, ignoring any rows.
  void RunToEnd();

  int ColumnCount() const;
  sqlite3_stmt* Handle() const { return statement_.get(); }

 private:
  void RefuseTrailingStatement(const char* tail, const char* end);

  sqlite3* db_;
  std::string ownerName_;
  TStatementCache* cache_;
  std::string sql_;  // the cache's key; kept only with a cache
  std::unique_ptr<sqlite3_stmt, TStatementFinalizer> statement_;
  TFDParams bound_;  // the values bound now; empty when unknown or none
};

}  // namespace vintrel::db
