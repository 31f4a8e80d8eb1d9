#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "db/FDParam.h"
#include "db/SqliteDb.h"
#include "db/SqliteValue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vintrel::db {

struct TStatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};

class TStatementCache;
class TRemoteStatement;

// One prepared SQLite statement. When the object goes it is finalized, or,
// when it came with a cache, reset and kept there; either way no SQLite
// lock outlives the code that ran it.
// Thread safety: one thread at a time, like the connection it runs on.
class TSqliteStatement {
 public:
  // Prepares exactly one statement. Fails with SQLite's message, or,
  // with ownerName as prefix, when the text is empty or holds a second
  // statement (a second statement could be smuggled in by text pasting).
  // With a cache, a kept statement of the same text is reused.
  // On a remote database (TSqliteDb::IsRemote) the statement runs there at
  // its first Step (RemoteStatement.h) and no cache is used.
  TSqliteStatement(TSqliteDb db, const std::string& sql, const std::string& ownerName,
                   TStatementCache* cache = nullptr);
  TSqliteStatement(sqlite3* db, const std::string& sql, const std::string& ownerName,
                   TStatementCache* cache = nullptr)
      : TSqliteStatement(TSqliteDb(db), sql, ownerName, cache) {}
  ~TSqliteStatement();
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;

  // Binds the values to the "?" placeholders in order; their number must
  // match the statement's. A kept statement's value that equals the new one
  // is left as it is, so that its plan stays valid.
  void Bind(const TFDParams& params);

  // One value to the placeholder at position (counted from 1), with its
  // type; text and blobs are copied. A statement that has run takes new
  // values only after Reset. Fails with SQLite's message.
  void BindNull(int position);
  void BindInt64(int position, std::int64_t value);
  void BindDouble(int position, double value);
  void BindText(int position, std::string_view text);
  void BindBlob(int position, std::string_view bytes);

  // Runs one step: true when a row is ready, false when the statement is
  // done. Fails with SQLite's message.
  bool Step();

  // Steps until done, ignoring any rows.
  void RunToEnd();

  // Back to the start, its values still bound, to run again.
  void Reset();

  int ColumnCount() const;
  // The current row's values by column (counted from 0).
  std::string ColumnName(int column) const;
  EValueType ColumnType(int column) const;
  bool IsNull(int column) const { return ColumnType(column) == EValueType::Null; }
  std::int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  // NULL reads as "" (and a number as its text).
  std::string ColumnText(int column) const;
  // The bytes of a blob (or text); NULL reads as "".
  std::string ColumnBlob(int column) const;
  // The value with its type, valid until the next step.
  TSqliteValue ColumnValue(int column) const;
  // nullptr on a remote database.
  sqlite3_stmt* Handle() const { return statement_.get(); }
  // The remote statement, or nullptr on a local connection.
  TRemoteStatement* Remote() const { return remote_.get(); }

 private:
  void RefuseTrailingStatement(const char* tail, const char* end);
  // Throws SQLite's message for a failed prepare or step.
  [[noreturn]] void Fail(int rc);
  // After a value bound one by one: the record of bound values is unknown
  // from then on; fails on a result other than SQLITE_OK.
  void Check(int rc);

  sqlite3* db_;
  std::string ownerName_;
  TStatementCache* cache_;
  std::string sql_;  // the cache's key; kept only with a cache
  std::unique_ptr<sqlite3_stmt, TStatementFinalizer> statement_;
  TFDParams bound_;  // the values bound now; empty when unknown or none
  std::unique_ptr<TRemoteStatement> remote_;
};

}  // namespace vintrel::db
