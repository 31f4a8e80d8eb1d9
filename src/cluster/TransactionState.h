#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vintrel::cluster {

// What a statement does to a transaction, read from its first keywords.
enum class EStatementRole {
  Read,        // SELECT, VALUES: changes nothing
  Write,       // anything else that is not below: may change the database
  Begin,       // BEGIN ...
  Commit,      // COMMIT, END
  Rollback,    // ROLLBACK (the whole transaction)
  Savepoint,   // SAVEPOINT name
  Release,     // RELEASE [SAVEPOINT] name
  RollbackTo,  // ROLLBACK [TRANSACTION] TO [SAVEPOINT] name
};

struct TStatementRole {
  EStatementRole role = EStatementRole::Write;
  std::string savepoint;  // the name, folded to lower case (SAVEPOINT, RELEASE, ROLLBACK TO)
};

// Skips blanks and comments; looks at the first keywords only.
TStatementRole StatementRoleOf(std::string_view sql);

// Whether a connection's explicit transaction is open, followed from the
// statements that ran on it, and whether a statement whose answer was lost
// could have made anything durable.
// Thread safety: one thread at a time.
class TTransactionState {
 public:
  bool Open() const { return open_; }
  // False only when the statement can have committed nothing: a read,
  // BEGIN, ROLLBACK, or a statement inside the transaction that does not
  // end it (the engine rolls an open transaction back with its connection).
  bool CouldCommit(const TStatementRole& statement) const;
  // The statement succeeded.
  void Ran(const TStatementRole& statement);
  // The connection is gone, and with it the transaction.
  void Reset();

 private:
  bool open_ = false;
  bool openedBySavepoint_ = false;
  std::vector<std::string> savepoints_;  // innermost last
};

}  // namespace vintrel::cluster
