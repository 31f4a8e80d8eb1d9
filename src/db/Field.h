#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "db/ResultSet.h"

namespace vintrel::db {

// One column of a query result, positioned on the query's current row. A
// field belongs to one Open: the next Open or Close of its query retires it.
// Thread safety: one thread at a time (the owning query's).
class TField {
 public:
  TField(const TFDResultSet& result, const std::size_t& currentRow, std::size_t column)
      : result_(&result), currentRow_(&currentRow), column_(column) {}

  // The column's name as the result reports it.
  const std::string& DisplayName() const { return result_->ColumnName(column_); }
  // The value as text: NULL and any column of an empty result give "".
  std::string AsString() const;
  // The same text appended to out, for loops that build one reply.
  void AppendAsString(std::string& out) const;
  // The same text as a view, valid until the query moves on; scratch holds
  // the text of a value not stored as text (see TFDResultSet::TextView).
  std::string_view AsStringView(std::string& scratch) const;
  bool IsNull() const;
  std::size_t Index() const { return column_; }

 private:
  bool HasRow() const { return *currentRow_ < result_->RowCount(); }

  const TFDResultSet* result_;
  const std::size_t* currentRow_;
  std::size_t column_;
};

}  // namespace vintrel::db
