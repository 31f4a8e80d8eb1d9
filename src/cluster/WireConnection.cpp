#include "cluster/WireConnection.h"

#include <variant>

#include "cluster/FailureMapping.h"
#include "cluster/LeaderSearch.h"
#include "cluster/StatementShape.h"
#include "cluster/protocol/Requests.h"
#include "cluster/protocol/ResultCodes.h"

namespace vintrel::cluster {

namespace {

using EKind = EClusterError::EKind;

// The client id the engine is told at registration; it keeps it for its
// logs only.
constexpr std::uint64_t kClientId = 0;

// SQLite's text when COMMIT or ROLLBACK finds no transaction: it ended on
// its own (after some errors), so this side stops counting it open.
constexpr std::string_view kNoTransaction = "no transaction is active";

// The engine's answer to QUERY_SQL for a statement without columns: it
// refuses it before running it (SQLITE_ERROR with SQLite's text for "no
// error").
bool AnswersNoColumns(const protocol::TFailure& failure) {
  return failure.code == protocol::kSqliteError && failure.message == "not an error";
}

void RefuseWhatTheEngineCannotRun(std::string_view sql) {
  if (std::string refusal = EngineRefusal(sql); !refusal.empty()) {
    throw EClusterError(EKind::Sql, protocol::kSqliteMisuse, refusal);
  }
}

}  // namespace

std::unique_ptr<TClusterConnection> TClusterConnection::Connect(const TClusterAddresses& cluster,
                                                                const std::string& database) {
  return std::make_unique<TWireConnection>(ConnectToLeader(cluster), database, cluster.replyWait);
}

TWireConnection::TWireConnection(TWireChannel channel, const std::string& database,
                                 std::chrono::milliseconds replyWait)
    : channel_(std::move(channel)), replyWait_(replyWait) {
  // Neither request writes anything: a lost answer means nothing was done.
  const TRequestKind setup{{EStatementRole::Read, {}}, false};
  protocol::TResponse welcome = Send(protocol::EncodeClient(kClientId), setup);
  Expect<protocol::TWelcome>(welcome, setup, "welcome");
  protocol::TResponse opened = Send(protocol::EncodeOpen(database), setup);
  databaseId_ = Expect<protocol::TDatabaseOpened>(opened, setup, "database").id;
}

bool TWireConnection::Broken() const {
  if (!broken_ && channel_.PeerClosedOrSpoke()) broken_ = true;
  return broken_;
}

TExecResult TWireConnection::Exec(std::string_view sql, const std::vector<TWireValue>& params) {
  RefuseWhatTheEngineCannotRun(sql);
  const TStatementRole statement = StatementRoleOf(sql);
  const TRequestKind kind{statement, transaction_.CouldCommit(statement)};
  if (MayAnswerRows(sql) && !HasSecondStatement(sql) && TryAsQuery(sql, params, kind)) {
    transaction_.Ran(statement);
    return {};
  }
  const TExecResult result = RunAsExec(sql, params, kind);
  transaction_.Ran(statement);
  return result;
}

TWireRows TWireConnection::Query(std::string_view sql, const std::vector<TWireValue>& params) {
  RefuseWhatTheEngineCannotRun(sql);
  if (HasSecondStatement(sql)) {
    throw EClusterError(EKind::Sql, protocol::kSqliteMisuse, "Query takes one statement; several go to ExecScript");
  }
  const TStatementRole statement = StatementRoleOf(sql);
  const TRequestKind kind{statement, transaction_.CouldCommit(statement)};
  std::optional<TWireRows> rows;
  if (MayAnswerRows(sql)) rows = TryAsQuery(sql, params, kind);
  if (!rows) {
    RunAsExec(sql, params, kind);
    rows.emplace();
  }
  transaction_.Ran(statement);
  return std::move(*rows);
}

void TWireConnection::ExecScript(std::string_view sql) {
  RefuseWhatTheEngineCannotRun(sql);
  // A script may commit anything: a lost answer is never "nothing done".
  const TRequestKind script{{EStatementRole::Write, {}}, true};
  protocol::TResponse response = Send(protocol::EncodeExecSql(databaseId_, sql, {}), script);
  Expect<TExecResult>(response, script, "result");
}

std::optional<TWireRows> TWireConnection::TryAsQuery(std::string_view sql, const std::vector<TWireValue>& params,
                                                     const TRequestKind& kind) {
  protocol::TResponse response = Send(protocol::EncodeQuerySql(databaseId_, sql, params), kind);
  if (const auto* failure = std::get_if<protocol::TFailure>(&response); failure && AnswersNoColumns(*failure)) {
    return std::nullopt;
  }
  TWireRows rows;
  for (bool first = true;; first = false) {
    protocol::TRowsBatch batch = Expect<protocol::TRowsBatch>(response, kind, "rows");
    if (first) {
      rows.columns = std::move(batch.columns);
    } else if (batch.columns != rows.columns) {
      broken_ = true;
      throw EClusterError(EKind::Protocol, 0, "the cluster changed the columns between batches of rows");
    }
    rows.cells.insert(rows.cells.end(), std::make_move_iterator(batch.cells.begin()),
                      std::make_move_iterator(batch.cells.end()));
    rows.rowCount += batch.rowCount;
    if (!batch.more) return rows;
    // The engine sends the next batch on its own once this one is out.
    response = Receive(kind);
  }
}

TExecResult TWireConnection::RunAsExec(std::string_view sql, const std::vector<TWireValue>& params,
                                       const TRequestKind& kind) {
  protocol::TResponse response = Send(protocol::EncodeExecSql(databaseId_, sql, params), kind);
  return Expect<TExecResult>(response, kind, "result");
}

protocol::TResponse TWireConnection::Send(const std::string& message, const TRequestKind& kind) {
  if (broken_) throw ErrorForUnsent("the connection is broken");
  // A node that went away while the connection sat idle (or between two
  // statements of a transaction) has closed it already: known before
  // sending, that is "nothing done", not an unknown outcome.
  if (channel_.PeerClosedOrSpoke()) {
    broken_ = true;
    transaction_.Reset();
    throw ErrorForUnsent("the node closed the connection");
  }
  try {
    channel_.Send(message, replyWait_);
  } catch (const ETransportError& error) {
    broken_ = true;
    transaction_.Reset();
    throw ErrorForUnsent(error.what());
  }
  return Receive(kind);
}

protocol::TResponse TWireConnection::Receive(const TRequestKind& kind) {
  try {
    return channel_.Receive(replyWait_);
  } catch (const ETransportError& error) {
    broken_ = true;
    transaction_.Reset();
    throw ErrorForLostAnswer(kind.couldCommit, error.what());
  } catch (const EClusterError&) {
    broken_ = true;  // only the protocol's own errors come from Receive
    throw;
  }
}

template <typename TAnswer>
TAnswer TWireConnection::Expect(protocol::TResponse& response, const TRequestKind& kind, const char* wanted) {
  if (auto* answer = std::get_if<TAnswer>(&response)) return std::move(*answer);
  if (const auto* failure = std::get_if<protocol::TFailure>(&response)) Fail(*failure, kind);
  Unexpected(wanted);
}

void TWireConnection::Fail(const protocol::TFailure& failure, const TRequestKind& kind) {
  bool breaks = false;
  EClusterError error = ErrorForFailure(failure, kind.couldCommit, breaks);
  if (breaks) {
    broken_ = true;
    transaction_.Reset();
  }
  const bool ends = kind.statement.role == EStatementRole::Commit || kind.statement.role == EStatementRole::Rollback;
  if (ends && failure.message.find(kNoTransaction) != std::string::npos) transaction_.Reset();
  throw error;
}

void TWireConnection::Unexpected(const char* wanted) {
  broken_ = true;
  throw EClusterError(EKind::Protocol, 0, std::string("the cluster answered with another message than the expected ") + wanted);
}

}  // namespace vintrel::cluster
