#include "history/RowKey.h"

#include <cstdio>

#include "db/SqliteStatement.h"
#include "text/TextUtil.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

// Tables of the documents that may come without a declared key, and the
// column by which the documents address one row.
struct TDocumentKey {
  const char* table;
  const char* column;
};
// Both table and column are matched without regard to case.
constexpr TDocumentKey kDocumentKeys[] = {{"product", "codeID"}, {"Tree", "id"}};

}  // namespace

std::vector<std::string> TableColumns(db::TSqliteDb db, const std::string& table) {
  db::TSqliteStatement statement(db, "select name from pragma_table_info(?,'main') order by cid", kOwner);
  statement.BindText(1, table);
  std::vector<std::string> names;
  while (statement.Step()) names.push_back(statement.ColumnText(0));
  return names;
}

std::vector<std::string> KeyColumns(db::TSqliteDb db, const std::string& table) {
  std::vector<std::string> key;
  {
    // pk numbers the key columns from 1 in key order, so a composite key comes out in its declared
    // order.
    db::TSqliteStatement statement(db, "select name from pragma_table_info(?,'main') where pk>0 order by pk", kOwner);
    statement.BindText(1, table);
    while (statement.Step()) key.push_back(statement.ColumnText(0));
  }
  if (!key.empty()) return key;
  const std::vector<std::string> columns = TableColumns(db, table);
  for (const TDocumentKey& known : kDocumentKeys) {
    if (!text::EqualsIgnoreCase(table, known.table)) continue;
    for (const std::string& column : columns) {
      // Returns the column as the table spells it, not as kDocumentKeys spells it.
      if (text::EqualsIgnoreCase(column, known.column)) return {column};
    }
  }
  // No key and no known document column: a row is named by all its values, which is empty for a
  // missing table.
  return columns;
}

std::string ValueText(const TStoredValue& value) {
  switch (value.type) {
    case TStoredValue::EType::Integer: return std::to_string(value.integer);
    case TStoredValue::EType::Real: {
      char buffer[32];
      // 17 significant digits let a double round-trip; 0.1 prints as 0.10000000000000001.
      std::snprintf(buffer, sizeof buffer, "%.17g", value.real);
      return buffer;
    }
    case TStoredValue::EType::Text: return value.bytes;
    case TStoredValue::EType::Blob: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::string text = "x'";
      for (unsigned char c : value.bytes) {
        // High nibble first, so the bytes 01 ff render as x'01ff'.
        text.push_back(kHex[c >> 4]);
        text.push_back(kHex[c & 0xF]);
      }
      return text + "'";
    }
    case TStoredValue::EType::Null: return "NULL";
  }
  return {};
}

std::string KeyText(const TRowImage& image, const std::vector<std::string>& keyColumns) {
  std::string text;
  for (std::size_t i = 0; i < keyColumns.size(); ++i) {
    if (i > 0) text.push_back(',');
    for (const TColumnValue& column : image) {
      // The first name match wins. A key column the image lacks adds nothing, so key (a,b) with
      // only a=1 present reads "1,".
      if (text::EqualsIgnoreCase(column.name, keyColumns[i])) {
        text += ValueText(column.value);
        break;
      }
    }
  }
  return text;
}

std::string QuoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    // Doubles each quote, so a"b becomes "a""b".
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  return quoted + "\"";
}

}  // namespace vintrel::history
