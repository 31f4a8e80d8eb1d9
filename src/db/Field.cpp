/*
 * Reads one column's value at the query's current row through pointers to the result and the row
 * index; a row index past the end yields "" or NULL.
 */
#include "db/Field.h"

namespace vintrel::db {

std::string TField::AsString() const {
  std::string text;
  AppendAsString(text);
  return text;
}

void TField::AppendAsString(std::string& out) const {
  if (HasRow()) result_->AppendText(*currentRow_, column_, out);
}

std::string_view TField::AsStringView(std::string& scratch) const {
  if (HasRow()) return result_->TextView(*currentRow_, column_, scratch);
  return {};
}

// With no current row every field counts as NULL.
bool TField::IsNull() const { return !HasRow() || result_->IsNull(*currentRow_, column_); }

}  // namespace vintrel::db
