/*
 * Runs one statement on a TRemoteSession lazily. Bind and BindValue collect positional values. The
 * first Step, ColumnCount or Run sends the text, as a query when it reads rows and as an exec
 * otherwise. Later steps only move a cursor over the rows kept in memory. Reset drops the rows, so
 * the next Step sends the statement again with the current values.
 */
#include "db/RemoteStatement.h"

#include <type_traits>
#include <variant>

#include "db/FDException.h"
#include "db/StatementText.h"

namespace vintrel::db {

namespace {

const std::string kNoName;
const TRemoteValue kNoValue;

// Both tests must hold: no first word, and nothing but whitespace and semicolons.
bool IsBlank(std::string_view sql) {
  char buffer[16];
  return FirstWord(sql, buffer).empty() && sql.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

}  // namespace

TRemoteStatement::TRemoteStatement(TRemoteSession& session, const std::string& sql, const std::string& ownerName)
    : session_(&session), sql_(sql), readsRows_(db::ReadsRows(sql)) {
  if (IsBlank(sql_)) throw EFDException(ownerName + ": The statement text is empty");
  if (HoldsSeveralStatements(sql_)) throw EFDException(ownerName + ": The statement text holds more than one statement");
}

void TRemoteStatement::Bind(const TFDParams& params) {
  params_.clear();
  params_.reserve(params.size());
  for (const TFDParam& param : params) {
    TRemoteValue value;
    // Any alternative other than int64, double or string keeps the default Null type.
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::int64_t>) {
            value.type = EValueType::Integer;
            value.integer = v;
          } else if constexpr (std::is_same_v<T, double>) {
            value.type = EValueType::Float;
            value.real = v;
          } else if constexpr (std::is_same_v<T, std::string>) {
            value.type = EValueType::Text;
            value.bytes = v;
          }
        },
        param);
    params_.push_back(std::move(value));
  }
}

void TRemoteStatement::BindValue(int position, TRemoteValue value) {
  if (position < 1) throw EFDException("column index out of range");
  const auto index = static_cast<std::size_t>(position - 1);
  // A position past the end fills the gap with Null values; BindValue(3, v) on an empty list gives
  // Null, Null, v.
  if (params_.size() <= index) params_.resize(index + 1);
  params_[index] = std::move(value);
}

void TRemoteStatement::Run() {
  // Once run, the result stays until Reset, so repeated calls never send the statement twice.
  if (ran_) return;
  if (readsRows_) {
    rows_ = session_->Query(sql_, params_);
  } else {
    session_->Exec(sql_, params_);
    rows_ = {};
  }
  ran_ = true;
  next_ = 0;
}

bool TRemoteStatement::Step() {
  Run();
  // next_ counts rows already made current; with two rows, Step answers true twice, then false.
  if (next_ >= rows_.rowCount) return false;
  ++next_;
  return true;
}

void TRemoteStatement::Reset() {
  ran_ = false;
  next_ = 0;
  rows_ = {};
}

int TRemoteStatement::ColumnCount() {
  if (!readsRows_) return 0;
  Run();
  return static_cast<int>(rows_.columns.size());
}

const std::string& TRemoteStatement::ColumnName(int column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= rows_.columns.size()) return kNoName;
  return rows_.columns[static_cast<std::size_t>(column)];
}

const TRemoteValue& TRemoteStatement::Value(int column) const {
  const std::size_t columns = rows_.columns.size();
  // Before the first Step, or for a bad column, a shared Null value comes back.
  if (next_ == 0 || column < 0 || static_cast<std::size_t>(column) >= columns) return kNoValue;
  // next_ is the 1-based current row: row 2 of three columns, column 1, is cell (2-1)*3+1 = 4.
  return rows_.cells[(next_ - 1) * columns + static_cast<std::size_t>(column)];
}

}  // namespace vintrel::db
