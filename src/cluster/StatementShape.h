#pragma once

#include <string>
#include <string_view>

namespace vintrel::cluster {

// What the client must know of a statement's text before it picks the
// engine's request for it (its first keywords, read with TSqlTokens).

// True for SELECT, VALUES, WITH, PRAGMA and EXPLAIN: statements that may
// answer rows. They go as QUERY_SQL, which runs a statement outside the
// engine's replication and so must never write; the engine refuses one that
// answers no columns before running it, and the client then sends it as
// EXEC_SQL (a WITH ... INSERT, a PRAGMA that sets something).
bool MayAnswerRows(std::string_view sql);

// True when a second statement follows the first (QUERY_SQL runs the first
// only and would drop the rest unseen).
bool HasSecondStatement(std::string_view sql);

// Why the engine must not be given this text, or "" when it may. The engine
// this client speaks to (Debian 12's 1.11) stops its whole process on some
// statements, so they are refused here with EClusterError Sql before they
// are sent:
// - a data change with RETURNING (its rows go around the replication; the
//   next write on the node fails an assertion), found as the bare word
//   RETURNING in any statement that does not begin with SELECT or VALUES (a
//   column named "returning" there must be quoted);
// - PRAGMA journal_mode or synchronous with a value, and PRAGMA
//   wal_checkpoint (the engine owns the WAL: each ends the node).
std::string EngineRefusal(std::string_view sql);

}  // namespace vintrel::cluster
