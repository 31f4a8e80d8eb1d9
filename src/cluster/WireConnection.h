#pragma once

#include <optional>
#include <string>

#include "cluster/ClusterClient.h"
#include "cluster/TransactionState.h"
#include "cluster/WireChannel.h"

namespace vintrel::cluster {

// TClusterConnection over the wire protocol, on the database opened at the
// start. A statement that may answer rows (StatementShape.h) goes as
// QUERY_SQL, any other as EXEC_SQL, whichever of Exec and Query is called:
// Exec drops the rows, and Query of a statement that answers none gives a
// result without columns. Text the engine cannot survive is refused before
// it is sent (EngineRefusal). The failure rule is the one written at
// TClusterConnection.
// Thread safety: one thread at a time.
class TWireConnection final : public TClusterConnection {
 public:
  // Registers as a client on `channel` (already at the leader) and opens
  // `database`.
  TWireConnection(TWireChannel channel, const std::string& database, std::chrono::milliseconds replyWait);

  TExecResult Exec(std::string_view sql, const std::vector<TWireValue>& params) override;
  TWireRows Query(std::string_view sql, const std::vector<TWireValue>& params) override;
  void ExecScript(std::string_view sql) override;
  bool Broken() const override;
  bool InTransaction() const override { return transaction_.Open(); }
  const std::string& Address() const override { return channel_.Address(); }

 private:
  // What a request is, for the failure rule.
  struct TRequestKind {
    TStatementRole statement;
    bool couldCommit = false;
  };

  // Runs the statement as QUERY_SQL; nothing when the engine refused it for
  // answering no columns (it ran nothing then).
  std::optional<TWireRows> TryAsQuery(std::string_view sql, const std::vector<TWireValue>& params,
                                      const TRequestKind& kind);
  TExecResult RunAsExec(std::string_view sql, const std::vector<TWireValue>& params, const TRequestKind& kind);

  // Sends one request and returns its first answer (a failure answer too);
  // a lost answer is thrown as its EClusterError.
  protocol::TResponse Send(const std::string& message, const TRequestKind& kind);
  // The next answer of a request already sent (further batches of rows).
  protocol::TResponse Receive(const TRequestKind& kind);
  // The answer of the expected type; a failure answer is thrown.
  template <typename TAnswer>
  TAnswer Expect(protocol::TResponse& response, const TRequestKind& kind, const char* wanted);
  [[noreturn]] void Fail(const protocol::TFailure& failure, const TRequestKind& kind);
  [[noreturn]] void Unexpected(const char* wanted);

  TWireChannel channel_;
  std::chrono::milliseconds replyWait_;
  std::uint32_t databaseId_ = 0;
  TTransactionState transaction_;
  mutable bool broken_ = false;
};

}  // namespace vintrel::cluster
