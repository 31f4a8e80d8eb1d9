#include "db/StatementText.h"

#include <gtest/gtest.h>

namespace vintrel::db {
namespace {

// What a statement sent to a remote database is taken for, before any
// database has seen it: a second statement is refused, and only a reading
// statement may go as a query (a change sent through Open must not run).
TEST(StatementText, SeveralStatementsAndReadingStatements) {
  struct TCase {
    const char* sql;
    bool several;
    bool reads;
  };
  const TCase cases[] = {
      {"select*from Tree order by id", false, true},
      {"  -- a comment\n SELECT 1;", false, true},
      {"/* x */ with t as (select 1) select * from t", false, true},
      {"values(1),(2)", false, true},
      {"pragma table_info('Tree')", false, true},
      {"select 1; ;  -- done", false, true},
      {"select ';' || \"a;b\" || [c;d] || `e;f`", false, true},
      {"select 'it''s; fine'", false, true},
      {"select 1; select 2", true, true},
      {"select 1 /* ; */; delete from Tree", true, true},
      {"update product set name=? where codeID=?", false, false},
      {"delete from Tree where id='a;b'; drop table Tree", true, false},
      {"begin immediate", false, false},
      {"insert into t values('x')", false, false},
      {"", false, false},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(HoldsSeveralStatements(c.sql), c.several) << c.sql;
    EXPECT_EQ(ReadsRows(c.sql), c.reads) << c.sql;
  }
}

}  // namespace
}  // namespace vintrel::db
