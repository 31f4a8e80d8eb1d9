#pragma once

#include "db/SqliteDb.h"

namespace vintrel::db {

// A transaction for the length of a scope: begun on construction, rolled
// back on leaving unless Commit ran, so a failure leaves the file as it was.
// Thread safety: the connection's.
class TTransaction {
 public:
  // Deferred takes its locks at the first read or write; Immediate takes
  // the write lock now, or fails at once when another connection holds it
  // (on a connection that never waits for a lock).
  enum class EKind { Deferred, Immediate };

  TTransaction(TSqliteDb db, EKind kind);
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  void Commit();

 private:
  TSqliteDb db_;
  bool done_ = false;
};

}  // namespace vintrel::db
