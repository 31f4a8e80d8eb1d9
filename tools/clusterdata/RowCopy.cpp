/*
 * Batches rows from a local SQLite statement into multi-row inserts sent over a cluster
 * connection. Add converts and buffers each row's values and sends a statement once it fills by
 * row count or size. It also opens a transaction on the first row and commits as the row or byte
 * totals grow. Finish must be called to send the remainder and commit.
 */
#include "clusterdata/RowCopy.h"

#include <algorithm>

#include "clusterdata/SchemaObjects.h"

namespace vintrel::clusterdata {

namespace {

// Maps each SQLite storage type to its wire form; text and blob keep their bytes as they are.
cluster::TWireValue WireValue(const db::TSqliteValue& value) {
  switch (value.Type()) {
    case db::EValueType::Integer:
      return cluster::TWireValue::Integer(value.Int64());
    case db::EValueType::Float:
      return cluster::TWireValue::Float(value.Double());
    case db::EValueType::Text:
      return cluster::TWireValue::Text(std::string(value.Bytes()));
    case db::EValueType::Blob:
      return cluster::TWireValue::Blob(std::string(value.Bytes()));
    case db::EValueType::Null:
      break;
  }
  return cluster::TWireValue::Null();
}

}  // namespace

// rowsPerStatement_ keeps a statement near kMaxValuesPerStatement: 3 columns give 255 / 3 = 85
// rows and 100 columns give 2. The inner max keeps an empty column list from dividing by zero, and
// the outer max keeps at least one row.
TRowCopy::TRowCopy(cluster::TClusterConnection& cluster, const std::string& table,
                   const std::vector<std::string>& columns)
    : cluster_(cluster),
      columnCount_(columns.size()),
      rowsPerStatement_(std::max<std::size_t>(1, kMaxValuesPerStatement / std::max<std::size_t>(1, columns.size()))) {
  insertHead_ = "insert into " + QuoteIdentifier(table) + "(";
  rowPlaceholders_ = "(";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    insertHead_ += (i ? ", " : "") + QuoteIdentifier(columns[i]);
    rowPlaceholders_ += i ? ", ?" : "?";
  }
  insertHead_ += ") values ";
  rowPlaceholders_ += ")";
  values_.reserve(rowsPerStatement_ * columnCount_);
}

const std::string& TRowCopy::InsertText(std::size_t rowCount) {
  // The full-size text is built once and reused. A shorter batch, from a size- or commit-triggered
  // send or from Finish, rebuilds partialInsert_ each time.
  std::string& text = rowCount == rowsPerStatement_ ? fullInsert_ : partialInsert_;
  if (text.empty() || rowCount != rowsPerStatement_) {
    text = insertHead_;
    for (std::size_t i = 0; i < rowCount; ++i) text += (i ? ", " : "") + rowPlaceholders_;
  }
  return text;
}

void TRowCopy::Add(const db::TSqliteStatement& row) {
  // The transaction begins with the first row, so copying no rows sends nothing to the cluster.
  if (!inTransaction_) {
    cluster_.Exec("begin", {});
    inTransaction_ = true;
  }
  for (std::size_t column = 0; column < columnCount_; ++column) {
    values_.push_back(WireValue(row.ColumnValue(static_cast<int>(column))));
    // An estimate of the value's size: its byte count plus 8 for each value.
    const std::size_t size = values_.back().bytes.size() + 8;
    statementBytes_ += size;
    transactionBytes_ += size;
  }
  ++statementRows_;
  ++transactionRows_;
  ++rows_;
  if (statementRows_ == rowsPerStatement_ || statementBytes_ >= kStatementBytes) SendStatement();
  if (transactionRows_ >= kTransactionRows || transactionBytes_ >= kTransactionBytes) {
    // Pending rows are sent first so that they belong to the transaction being committed.
    SendStatement();
    cluster_.Exec("commit", {});
    inTransaction_ = false;
    transactionRows_ = 0;
    transactionBytes_ = 0;
  }
}

void TRowCopy::SendStatement() {
  if (statementRows_ == 0) return;
  cluster_.Exec(InsertText(statementRows_), values_);
  values_.clear();
  statementRows_ = 0;
  statementBytes_ = 0;
}

void TRowCopy::Finish() {
  SendStatement();
  if (inTransaction_) {
    cluster_.Exec("commit", {});
    inTransaction_ = false;
  }
}

}  // namespace vintrel::clusterdata
