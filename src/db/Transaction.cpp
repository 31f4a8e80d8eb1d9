/*
 * Begins a transaction on construction and rolls it back on destruction unless Commit succeeded.
 */
#include "db/Transaction.h"

namespace vintrel::db {

TTransaction::TTransaction(TSqliteDb db, EKind kind) : db_(db) {
  db_.Exec(kind == EKind::Immediate ? "begin immediate" : "begin");
}

TTransaction::~TTransaction() {
  if (!done_) db_.RollbackIfOpen();
}

void TTransaction::Commit() {
  db_.Exec("commit");
  // Set only after commit succeeds, so a failed commit is rolled back.
  done_ = true;
}

}  // namespace vintrel::db
