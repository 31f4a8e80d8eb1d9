#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"
#include "db/SqliteStatement.h"

namespace vintrel::clusterdata {

// The most values one statement carries: the engine's statement request
// counts its values in one byte.
inline constexpr std::size_t kMaxValuesPerStatement = 255;
// A statement is sent once its values reach this size ...
inline constexpr std::size_t kStatementBytes = 256 * 1024;
// ... and a transaction commits once its rows reach this size or count, so
// that no commit (one entry of the cluster's log, every changed page in
// it) grows with the table.
inline constexpr std::size_t kTransactionBytes = 4 * 1024 * 1024;
inline constexpr std::size_t kTransactionRows = 20'000;

// Copies rows into one table of the cluster's database: several rows per
// insert, in transactions of bounded size that commit as they fill.
// Thread safety: one thread at a time, like the connection.
class TRowCopy {
 public:
  // `columns` are the target's column names in the order of the values
  // each row brings.
  TRowCopy(cluster::TClusterConnection& cluster, const std::string& table, const std::vector<std::string>& columns);

  // The source statement's current row, its first columns.size() values
  // with their storage types.
  void Add(const db::TSqliteStatement& row);
  // Sends what is left and commits.
  void Finish();

  std::int64_t Rows() const { return rows_; }

 private:
  void SendStatement();
  const std::string& InsertText(std::size_t rowCount);

  cluster::TClusterConnection& cluster_;
  std::string insertHead_;       // insert into "t"("a", "b") values
  std::string rowPlaceholders_;  // (?, ?)
  std::size_t columnCount_;
  std::size_t rowsPerStatement_;
  std::string fullInsert_;  // the text for a statement of rowsPerStatement_ rows

  std::vector<cluster::TWireValue> values_;
  std::size_t statementRows_ = 0;
  std::size_t statementBytes_ = 0;
  bool inTransaction_ = false;
  std::size_t transactionRows_ = 0;
  std::size_t transactionBytes_ = 0;
  std::int64_t rows_ = 0;
  std::string partialInsert_;
};

}  // namespace vintrel::clusterdata
