/*
 * Runs a statement through the connection's statement cache and loads its whole result into
 * result_, then navigates by moving row_ and eof_. Each TField is built with references to result_
 * and row_, so moving row_ moves every field at once. Close empties fields_ before result_, so no
 * field outlives the rows it reads.
 */
#include "db/FDQuery.h"

#include <utility>

#include "db/FDException.h"
#include "text/TextUtil.h"
#include "db/SqliteStatement.h"

namespace vintrel::db {

TFDQuery::TFDQuery(std::string name, TFDConnection& connection)
    : name_(std::move(name)), connection_(&connection) {}

void TFDQuery::Open(const std::string& sql, const TFDParams& params) {
  Close();
  sql_ = sql;
  params_ = params;
  Open();
}

void TFDQuery::Open() {
  Close();
  // Open is also called without Open(sql), so it closes again here to retire fields of an earlier
  // result before result_ is reloaded.
  TSqliteStatement statement(connection_->Db(), sql_, name_, &connection_->Statements());
  statement.Bind(params_);
  // Refused before it runs, so a change sent through Open never happens.
  if (statement.ColumnCount() == 0) {
    throw EFDException(name_ + ": The statement returns no result set; use ExecSQL");
  }
  result_.Load(statement);
  fields_.reserve(result_.ColumnCount());
  // Fields keep the address of row_ rather than its value, so setting row_ after this loop still
  // positions them.
  for (std::size_t c = 0; c < result_.ColumnCount(); ++c) fields_.emplace_back(result_, row_, c);
  row_ = 0;
  // An empty result starts at Eof, with row_ 0 past the end, so its fields read as NULL.
  eof_ = result_.RowCount() == 0;
  active_ = true;
}

void TFDQuery::Close() noexcept {
  fields_.clear();
  result_.Clear();
  row_ = 0;
  eof_ = true;
  active_ = false;
}

void TFDQuery::SetSQL(const std::string& sql, const TFDParams& params) {
  Close();
  sql_ = sql;
  params_ = params;
}

void TFDQuery::ExecSQL() {
  // The check keeps a change from running while a loaded result is being read.
  if (active_) throw EFDException(name_ + ": Cannot perform this operation on an open dataset");
  TSqliteStatement statement(connection_->Db(), sql_, name_, &connection_->Statements());
  statement.Bind(params_);
  statement.RunToEnd();
}

void TFDQuery::First() {
  row_ = 0;
  eof_ = result_.RowCount() == 0;
}

void TFDQuery::Next() {
  // With 3 rows and row_ 2, 3 < 3 fails: row_ stays 2 and only eof_ turns true.
  if (row_ + 1 < result_.RowCount()) {
    ++row_;
  } else {
    eof_ = true;
  }
}

void TFDQuery::Last() {
  // Last raises Eof even on a full result, so a loop on Eof after Last ends at once.
  if (result_.RowCount() > 0) row_ = result_.RowCount() - 1;
  eof_ = true;
}

const TField& TFDQuery::Fields(std::size_t index) const {
  if (index >= fields_.size()) throw EFDException("List index out of bounds (" + std::to_string(index) + ")");
  return fields_[index];
}

const TField* TFDQuery::FindField(const std::string& name) const {
  for (const TField& field : fields_) {
    if (text::EqualsIgnoreCase(field.DisplayName(), name)) return &field;
  }
  return nullptr;
}

const TField& TFDQuery::FieldByName(const std::string& name) const {
  const TField* field = FindField(name);
  if (field == nullptr) throw EFDException(name_ + ": Field '" + name + "' not found");
  return *field;
}

}  // namespace vintrel::db
