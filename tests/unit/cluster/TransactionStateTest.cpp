// Reading a statement's part in a transaction from its first keywords, and
// which statements whose answer was lost can have committed anything.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/StatementShape.h"
#include "cluster/TransactionState.h"

namespace vintrel::cluster {
namespace {

// StatementRoleOf skips leading whitespace and both comment styles, ignores keyword case, and
// strips double-quote, bracket or backtick quoting before lowercasing a savepoint name. A with
// clause counts as a write even when it ends in select, END counts as a commit, and empty text
// falls back to a write.
TEST(StatementRoleTest, FirstKeywordsGiveTheRole) {
  struct TCase {
    const char* sql;
    EStatementRole role;
    const char* savepoint;
  };
  const TCase cases[] = {
      {"select*from t", EStatementRole::Read, ""},
      {"  -- note\n /* more */ VALUES (1)", EStatementRole::Read, ""},
      {"with x as (select 1) select * from x", EStatementRole::Write, ""},
      {"insert into t values(1)", EStatementRole::Write, ""},
      {"Begin Immediate", EStatementRole::Begin, ""},
      {"commit transaction", EStatementRole::Commit, ""},
      {"END", EStatementRole::Commit, ""},
      {"rollback", EStatementRole::Rollback, ""},
      {"rollback transaction", EStatementRole::Rollback, ""},
      {"ROLLBACK TRANSACTION TO SAVEPOINT \"A b\"", EStatementRole::RollbackTo, "a b"},
      {"rollback to x", EStatementRole::RollbackTo, "x"},
      {"savepoint [One]", EStatementRole::Savepoint, "one"},
      {"release savepoint one", EStatementRole::Release, "one"},
      {"release `one`", EStatementRole::Release, "one"},
      {"", EStatementRole::Write, ""},
  };
  for (const TCase& c : cases) {
    const TStatementRole role = StatementRoleOf(c.sql);
    EXPECT_EQ(role.role, c.role) << c.sql;
    EXPECT_EQ(role.savepoint, c.savepoint) << c.sql;
  }
}

// Runs the statements as if each succeeded; returns whether a transaction is
// open and whether `lost` could have committed had its answer been lost now.
std::pair<bool, bool> After(const std::vector<const char*>& ran, const char* lost) {
  // A fresh state for each call keeps cases from carrying an open transaction into one another.
  TTransactionState state;
  for (const char* sql : ran) state.Ran(StatementRoleOf(sql));
  // `lost` is never passed to Ran, so CouldCommit judges it against the state as it stood before
  // that statement.
  return {state.Open(), state.CouldCommit(StatementRoleOf(lost))};
}

// A savepoint opens a transaction when none is open. Releasing the outer one, as in savepoint a,
// savepoint b, release a, closes it; rollback to a leaves it open. After begin, a released
// savepoint leaves the transaction open, so nothing that follows could commit. Once commit or
// rollback has ended a transaction, a write could commit again.
TEST(TransactionStateTest, OnlyWhatCanEndOrStandOutsideATransactionCouldCommit) {
  struct TCase {
    std::vector<const char*> ran;
    const char* lost;
    bool open;
    bool couldCommit;
  };
  const TCase cases[] = {
      {{}, "insert into t values(1)", false, true},
      {{}, "select 1", false, false},
      {{}, "begin", false, false},
      {{"begin"}, "insert into t values(1)", true, false},
      {{"begin"}, "commit", true, true},
      {{"begin"}, "rollback", true, false},
      {{"begin", "commit"}, "insert into t values(1)", false, true},
      {{"begin", "rollback"}, "update t set a=1", false, true},
      {{"savepoint a"}, "insert into t values(1)", true, false},
      {{"savepoint a", "savepoint b"}, "release b", true, true},
      {{"savepoint a", "savepoint b", "release b"}, "delete from t", true, false},
      {{"savepoint a", "savepoint b", "release a"}, "delete from t", false, true},
      {{"savepoint a", "savepoint b", "rollback to a"}, "delete from t", true, false},
      {{"begin", "savepoint a", "release a"}, "insert into t values(1)", true, false},
      {{"begin", "savepoint a", "release a"}, "release x", true, false},
  };
  for (const TCase& c : cases) {
    std::string ran;
    // The ran statements are joined into one line only for the failure message.
    for (const char* sql : c.ran) ran += std::string(sql) + "; ";
    EXPECT_EQ(After(c.ran, c.lost), std::make_pair(c.open, c.couldCommit)) << ran << "then " << c.lost;
  }
}

// MayAnswerRows goes by the leading keyword, so select inside a string literal does not count.
// HasSecondStatement ignores semicolons in strings, quoted names and comments, and trailing empty
// statements, but an empty statement followed by real text still counts.
TEST(StatementShapeTest, StatementsThatMayAnswerRowsAndSecondStatements) {
  EXPECT_TRUE(MayAnswerRows("select 1"));
  EXPECT_TRUE(MayAnswerRows(" with x as (select 1) select * from x"));
  EXPECT_TRUE(MayAnswerRows("PRAGMA table_info(t)"));
  EXPECT_TRUE(MayAnswerRows("explain select 1"));
  EXPECT_FALSE(MayAnswerRows("insert into t values('select')"));
  EXPECT_FALSE(MayAnswerRows("create table t(a)"));

  EXPECT_FALSE(HasSecondStatement("select 1;"));
  EXPECT_FALSE(HasSecondStatement("select ';x'; -- y\n ;"));
  EXPECT_FALSE(HasSecondStatement("select \"a;b\" /* ; */"));
  EXPECT_TRUE(HasSecondStatement("select 1; select 2"));
  EXPECT_TRUE(HasSecondStatement("select 1;;drop table t"));
}

TEST(StatementShapeTest, TextThatWouldStopTheEngineIsRefused) {
  const char* refused[] = {
      "insert into t values(1) returning a",
      "UPDATE t SET a = 1 RETURNING *",
      "with x as (select 1) delete from t returning a",
      "create table u(a); delete from t returning a",
      "PRAGMA journal_mode = delete",
      "pragma main.synchronous=FULL",
      "pragma synchronous(0)",
      "select 1; pragma wal_checkpoint",
      "pragma foreign_keys; pragma wal_checkpoint(TRUNCATE)",
  };
  for (const char* sql : refused) EXPECT_NE(EngineRefusal(sql), "") << sql;
  const char* allowed[] = {
      "select returning from t",
      "insert into t values('returning')",
      "insert into t(\"returning\") values(1)",
      "pragma journal_mode",
      "pragma synchronous",
      "pragma foreign_keys = on",
      "select * from pragma_table_info('t')",
      "create table t(a); -- returning\n insert into t values(1)",
  };
  for (const char* sql : allowed) EXPECT_EQ(EngineRefusal(sql), "") << sql;
}

}  // namespace
}  // namespace vintrel::cluster
