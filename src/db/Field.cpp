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

bool TField::IsNull() const { return !HasRow() || result_->IsNull(*currentRow_, column_); }

}  // namespace vintrel::db
