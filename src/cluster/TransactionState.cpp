/*
 * Classifies statements by their leading keywords and follows a connection's explicit transaction
 * from the ones that succeed. StatementRoleOf reads the keywords. CouldCommit is consulted for a
 * statement before it is sent, and Ran only after it succeeded, so the state tracks what the
 * engine has done. Savepoint names are kept innermost last, so RELEASE and ROLLBACK TO match the
 * latest one of a name.
 */
#include "cluster/TransactionState.h"

#include <algorithm>

#include "cluster/SqlTokens.h"

namespace vintrel::cluster {

namespace {

// A savepoint's name: a word or a quoted name.
std::string NameOf(const TSqlTokens::TToken& token) {
  // Anything else, such as the end of the text, gives an empty name.
  return token.kind == TSqlTokens::EKind::Word || token.kind == TSqlTokens::EKind::QuotedName ? token.text : "";
}

}  // namespace

TStatementRole StatementRoleOf(std::string_view sql) {
  TSqlTokens tokens(sql);
  const TSqlTokens::TToken first = tokens.Next();
  if (first.IsWord("select") || first.IsWord("values")) return {EStatementRole::Read, {}};
  if (first.IsWord("begin")) return {EStatementRole::Begin, {}};
  if (first.IsWord("commit") || first.IsWord("end")) return {EStatementRole::Commit, {}};
  if (first.IsWord("savepoint")) return {EStatementRole::Savepoint, NameOf(tokens.Next())};
  if (first.IsWord("release")) {
    TSqlTokens::TToken name = tokens.Next();
    // "RELEASE SAVEPOINT a" and "RELEASE a" both give "a".
    if (name.IsWord("savepoint")) name = tokens.Next();
    return {EStatementRole::Release, NameOf(name)};
  }
  if (first.IsWord("rollback")) {
    TSqlTokens::TToken next = tokens.Next();
    if (next.IsWord("transaction")) next = tokens.Next();
    // "ROLLBACK" and "ROLLBACK TRANSACTION" end the whole transaction; only a following TO makes
    // it RollbackTo.
    if (!next.IsWord("to")) return {EStatementRole::Rollback, {}};
    TSqlTokens::TToken name = tokens.Next();
    if (name.IsWord("savepoint")) name = tokens.Next();
    return {EStatementRole::RollbackTo, NameOf(name)};
  }
  return {EStatementRole::Write, {}};
}

bool TTransactionState::CouldCommit(const TStatementRole& statement) const {
  switch (statement.role) {
    case EStatementRole::Read:
    case EStatementRole::Begin:
    case EStatementRole::Rollback:
    case EStatementRole::RollbackTo:
      return false;
    case EStatementRole::Savepoint:
      // Even when it opens a transaction, a savepoint has committed nothing yet.
      return false;
    case EStatementRole::Commit:
      return true;
    case EStatementRole::Release:
      // Releasing the savepoint that opened the transaction commits it; a
      // name this side does not know is taken to be that one.
      return !open_ || openedBySavepoint_;
    case EStatementRole::Write:
      // Outside an explicit transaction a write commits itself; inside one, only its end commits.
      return !open_;
  }
  // Reached only by a value outside the listed roles, which is treated as possibly committed.
  return true;
}

void TTransactionState::Ran(const TStatementRole& statement) {
  switch (statement.role) {
    case EStatementRole::Read:
    case EStatementRole::Write:
      break;
    case EStatementRole::Begin:
      open_ = true;
      break;
    case EStatementRole::Commit:
    case EStatementRole::Rollback:
      Reset();
      break;
    case EStatementRole::Savepoint:
      if (!open_) {
        open_ = true;
        openedBySavepoint_ = true;
      }
      // Pushed whether BEGIN or this savepoint opened the transaction.
      savepoints_.push_back(statement.savepoint);
      break;
    case EStatementRole::Release: {
      // SQLite releases the innermost savepoint of that name and every one
      // opened after it.
      const auto found = std::find(savepoints_.rbegin(), savepoints_.rend(), statement.savepoint);
      // With [a, b, a, c], RELEASE a finds index 2 and leaves [a, b]. An unknown name clears the
      // whole list.
      savepoints_.erase(found == savepoints_.rend() ? savepoints_.begin() : std::prev(found.base()), savepoints_.end());
      // Inside a BEGIN transaction the list may empty while the transaction stays open.
      if (savepoints_.empty() && openedBySavepoint_) Reset();
      break;
    }
    case EStatementRole::RollbackTo: {
      // The savepoint itself stays; those opened after it go.
      const auto found = std::find(savepoints_.rbegin(), savepoints_.rend(), statement.savepoint);
      // With [a, b, c], ROLLBACK TO b leaves [a, b]. An unknown name changes nothing.
      if (found != savepoints_.rend()) savepoints_.erase(found.base(), savepoints_.end());
      break;
    }
  }
}

void TTransactionState::Reset() {
  open_ = false;
  openedBySavepoint_ = false;
  savepoints_.clear();
}

}  // namespace vintrel::cluster
