#include "host/ClusterDatabase.h"

#include <optional>
#include <utility>

#include "cluster/ConnectionPool.h"
#include "cluster/TransactionState.h"
#include "db/FDException.h"
#include "db/StatementText.h"

namespace vintrel::host {

namespace {

using cluster::EClusterError;
using cluster::EStatementRole;

cluster::TWireValue ToWire(const db::TRemoteValue& value) {
  switch (value.type) {
    case db::EValueType::Integer: return cluster::TWireValue::Integer(value.integer);
    case db::EValueType::Float: return cluster::TWireValue::Float(value.real);
    case db::EValueType::Text: return cluster::TWireValue::Text(value.bytes);
    case db::EValueType::Blob: return cluster::TWireValue::Blob(value.bytes);
    case db::EValueType::Null: break;
  }
  return cluster::TWireValue::Null();
}

std::vector<cluster::TWireValue> ToWire(const std::vector<db::TRemoteValue>& values) {
  std::vector<cluster::TWireValue> wire;
  wire.reserve(values.size());
  for (const db::TRemoteValue& value : values) wire.push_back(ToWire(value));
  return wire;
}

db::TRemoteRows FromWire(cluster::TWireRows&& rows) {
  db::TRemoteRows result;
  result.columns = std::move(rows.columns);
  result.rowCount = rows.rowCount;
  result.cells.reserve(rows.cells.size());
  for (cluster::TWireValue& cell : rows.cells) {
    db::TRemoteValue value;
    value.type = static_cast<db::EValueType>(cell.type);
    value.integer = cell.integer;
    value.real = cell.real;
    value.bytes = std::move(cell.bytes);
    result.cells.push_back(std::move(value));
  }
  return result;
}

// The data layer's failure for the engine's.
[[noreturn]] void Rethrow(const EClusterError& error) {
  switch (error.Kind()) {
    case EClusterError::EKind::Sql: throw db::EFDException(error.what());
    case EClusterError::EKind::Busy: throw db::EFDException("database is locked");
    case EClusterError::EKind::NoLeader: throw db::EDatabaseUnavailable(kNoLeaderText);
    case EClusterError::EKind::OutcomeUnknown: throw db::EOutcomeUnknown(kOutcomeUnknownText);
    case EClusterError::EKind::Protocol: break;
  }
  // Bytes that are not the engine's protocol say nothing of what was done:
  // neither "nothing done, try again" nor done.
  throw db::EFDException(error.what());
}

// A failure after which the same statement on a new connection is safe to
// try once more: nothing was done (the client's rule), and the old
// connection led to a leader that is gone (an idle connection learns that
// only when it is used).
bool WorthOneMoreTry(const EClusterError& error) { return error.Kind() == EClusterError::EKind::NoLeader; }

class TClusterSession : public db::TRemoteSession {
 public:
  explicit TClusterSession(cluster::TConnectionPool& pool) : pool_(pool) {}

  db::TRemoteRows Query(std::string_view sql, const std::vector<db::TRemoteValue>& params) override {
    db::TRemoteRows rows;
    const std::vector<cluster::TWireValue> wire = ToWire(params);
    Run(sql, [&](cluster::TClusterConnection& connection) { rows = FromWire(connection.Query(sql, wire)); });
    return rows;
  }

  void Exec(std::string_view sql, const std::vector<db::TRemoteValue>& params) override {
    const std::vector<cluster::TWireValue> wire = ToWire(params);
    Run(sql, [&](cluster::TClusterConnection& connection) { lastInsertId_ = connection.Exec(sql, wire).lastInsertId; });
  }

  void ExecScript(std::string_view sql) override {
    // One statement goes as one, so that its kind decides what a lost
    // answer means (a lost "begin" did nothing).
    if (!db::HoldsSeveralStatements(sql)) return Exec(sql, {});
    Run(sql, [&](cluster::TClusterConnection& connection) { connection.ExecScript(sql); });
  }

  bool InTransaction() const override { return pinned_.has_value(); }
  std::int64_t LastInsertRowId() const override { return lastInsertId_; }

 private:
  template <typename TStep>
  void Run(std::string_view sql, const TStep& step) {
    const cluster::TStatementRole role = cluster::StatementRoleOf(sql);
    if (pinned_) {
      try {
        step(**pinned_);
      } catch (const EClusterError& error) {
        // A broken link took the transaction with it; a refused statement
        // leaves it open for the caller's rollback.
        if ((*pinned_)->Broken() || role.role == EStatementRole::Rollback) pinned_.reset();
        Rethrow(error);
      }
      if (!(*pinned_)->InTransaction()) pinned_.reset();
      return;
    }
    for (int attempt = 0;; ++attempt) {
      std::optional<cluster::TConnectionPool::TLease> lease;
      try {
        // A search that found no leader within its wait is the answer:
        // searching again would only double the wait.
        lease.emplace(pool_.Acquire());
      } catch (const EClusterError& error) {
        Rethrow(error);
      }
      try {
        step(**lease);
        if ((*lease)->InTransaction()) pinned_.emplace(std::move(*lease));
        return;
      } catch (const EClusterError& error) {
        if (attempt == 0 && WorthOneMoreTry(error)) continue;
        Rethrow(error);
      }
    }
  }

  cluster::TConnectionPool& pool_;
  std::optional<cluster::TConnectionPool::TLease> pinned_;
  std::int64_t lastInsertId_ = 0;
};

}  // namespace

TClusterDatabase::TClusterDatabase(cluster::TClusterAddresses cluster)
    : pool_(std::make_unique<cluster::TConnectionPool>(std::move(cluster), kClusterDatabaseName)) {}

TClusterDatabase::~TClusterDatabase() = default;

std::unique_ptr<db::TRemoteSession> TClusterDatabase::OpenSession() {
  return std::make_unique<TClusterSession>(*pool_);
}

}  // namespace vintrel::host
