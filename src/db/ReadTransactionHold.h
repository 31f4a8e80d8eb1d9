#pragma once

#include <optional>

#include "db/FileVersion.h"
#include "db/SqliteStatement.h"

namespace vintrel::db {

class TFDConnection;

// Holds a connection's read transaction open across the statements of one
// read, and tells the version of the data they see (FileVersion.h), read
// while the transaction's shared lock keeps every writer out.
// SQLite keeps an autocommit read transaction, and its shared lock, while
// any statement of the connection is active: the hold steps a small
// statement that always gives one row and leaves it so until Release.
// When no hold can be had (the step meets a writer's lock, the connection
// is in an explicit transaction or runs on a remote database, the file is
// in WAL mode or was moved), there is no hold and no version: the read's
// own statements then run exactly as without it, with their own errors.
// Thread safety: the connection's; one thread at a time.
class TReadTransactionHold {
 public:
  explicit TReadTransactionHold(TFDConnection& connection) noexcept;
  ~TReadTransactionHold() { Release(); }
  TReadTransactionHold(const TReadTransactionHold&) = delete;
  TReadTransactionHold& operator=(const TReadTransactionHold&) = delete;

  // The version of the data, while the hold lasts; nothing without a hold.
  const std::optional<TFileVersion>& Version() const { return version_; }
  // Ends the hold (the statement is reset and kept for the next one); the
  // version stays readable.
  void Release() noexcept { pin_.reset(); }

 private:
  std::optional<TSqliteStatement> pin_;
  std::optional<TFileVersion> version_;
};

}  // namespace vintrel::db
