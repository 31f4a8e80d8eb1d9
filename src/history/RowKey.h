#pragma once

#include <string>
#include <vector>

#include "db/SqliteDb.h"
#include "history/RowImage.h"

namespace vintrel::history {

// The columns that name one row of a table of the main database: its
// declared primary key; for a table without one, the key the documents
// use (codeID of product, id of Tree); otherwise every column.
// Thread safety: the connection's thread.
std::vector<std::string> KeyColumns(db::TSqliteDb db, const std::string& table);

// The column names of a main-database table in definition order.
std::vector<std::string> TableColumns(db::TSqliteDb db, const std::string& table);

// The key's values in the image as text, joined by ","; a column that the
// image lacks reads as empty.
std::string KeyText(const TRowImage& image, const std::vector<std::string>& keyColumns);

// A value as text for a key or a message: text as is, numbers in decimal,
// NULL as "NULL", a blob as "x'..'" hex.
std::string ValueText(const TStoredValue& value);

// A quoted SQL identifier.
std::string QuoteName(const std::string& name);

}  // namespace vintrel::history
