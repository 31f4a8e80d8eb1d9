#pragma once

// A database file's content as text that keeps every value's storage type,
// for comparing two files value for value.

#include <map>
#include <string>

#include "support/TestDatabase.h"

namespace vintrel::testing {

struct TTypedContent {
  // type, name, table and SQL text of each object but SQLite's own, in
  // their order.
  TRows schema;
  // Each table's rows in its scan order (rowid or key), each value as
  // "typeof:quote" (quote writes a real so that it reads back bit for
  // bit), the rowid first where the table has one.
  std::map<std::string, TRows> tables;

  bool operator==(const TTypedContent&) const = default;
};

inline TTypedContent ReadTypedContent(TTestDatabase& db, const std::string& schema = "main") {
  TTypedContent content;
  content.schema = db.Query("select type, name, tbl_name, sql from " + schema +
                            ".sqlite_schema where name not like 'sqlite\\_%' escape '\\' order by rowid");
  for (const auto& object :
       db.Query("select name from " + schema +
                ".sqlite_schema where type = 'table' and name not like 'sqlite\\_%' escape '\\'")) {
    const std::string& table = object[0];
    std::string select = "select ";
    const bool rowid = db.Query("select wr from pragma_table_list where schema = '" + schema + "' and name = '" +
                                table + "'")[0][0] == "0";
    if (rowid) select += "typeof(rowid) || ':' || quote(rowid)";
    for (const auto& column : db.Query("select name from " + schema + ".pragma_table_info('" + table + "')")) {
      if (select.size() > 7) select += ", ";
      select += "typeof(\"" + column[0] + "\") || ':' || quote(\"" + column[0] + "\")";
    }
    content.tables[table] = db.Query(select + " from " + schema + ".\"" + table + "\"");
  }
  return content;
}

inline TTypedContent ReadTypedContent(const std::string& path) {
  TTestDatabase db(path);
  return ReadTypedContent(db);
}

}  // namespace vintrel::testing
