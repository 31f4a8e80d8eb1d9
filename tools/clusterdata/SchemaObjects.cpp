/*
 * Reads what a copy needs from a SQLite database's schema: the user-created objects in creation
 * order, each table's stored columns and rowid alias, and the sqlite_sequence values. It also
 * checks names for the server prefix and for virtual tables, and quotes identifiers. Name
 * comparisons ignore case.
 */
#include "clusterdata/SchemaObjects.h"

#include <algorithm>
#include <cctype>

#include "db/SqliteStatement.h"

namespace vintrel::clusterdata {

namespace {

constexpr char kOwner[] = "Cluster data";

// Case is folded byte by byte with tolower, so only single-byte letters match across case.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

bool IsServerObjectName(std::string_view name) {
  const std::string_view prefix = kServerObjectPrefix;
  // For example _VINTREL_log and _vintrel_ itself match, while _vintre is too short to match.
  return name.size() >= prefix.size() && EqualsIgnoringCase(name.substr(0, prefix.size()), prefix);
}

// Example: a"b becomes "a""b" once the outer quotes are added.
std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + "\"";
}

std::vector<TSchemaObject> ReadSchemaObjects(db::TSqliteDb db) {
  // Names starting with "sqlite_" are SQLite's own; it refuses them to
  // anyone else.
  db::TSqliteStatement select(db,
                              "select type, name, tbl_name, sql from sqlite_schema"
                              " where name not like 'sqlite\\_%' escape '\\' and sql is not null order by rowid",
                              kOwner);
  // The where clause escapes the underscore, which like would otherwise take as any character. It
  // also skips rows without sql, such as automatic indexes.
  std::vector<TSchemaObject> objects;
  while (select.Step()) {
    objects.push_back({select.ColumnText(0), select.ColumnText(1), select.ColumnText(2), select.ColumnText(3)});
  }
  return objects;
}

// A prefix match on the stored text that ignores case, so CREATE VIRTUAL TABLE counts too.
bool IsVirtualTable(const TSchemaObject& object) {
  constexpr std::string_view kVirtual = "create virtual table";
  return object.type == "table" && object.sql.size() >= kVirtual.size() &&
         EqualsIgnoringCase(std::string_view(object.sql).substr(0, kVirtual.size()), kVirtual);
}

TTableColumns ReadTableColumns(db::TSqliteDb db, const std::string& table) {
  TTableColumns result;
  std::vector<std::string> allNames;
  {
    // hidden: 0 a stored column, 2 and 3 generated ones.
    db::TSqliteStatement columns(db, "select name, hidden from pragma_table_xinfo(?)", kOwner);
    columns.BindText(1, table);
    while (columns.Step()) {
      allNames.push_back(columns.ColumnText(0));
      // Only hidden-0 columns are written back; allNames keeps every column for the rowid-alias
      // test below.
      if (columns.ColumnInt64(1) == 0) result.columns.push_back(columns.ColumnText(0));
    }
  }
  db::TSqliteStatement kind(db, "select wr from pragma_table_list where schema = 'main' and name = ?", kOwner);
  kind.BindText(1, table);
  const bool withoutRowid = kind.Step() && kind.ColumnInt64(0) != 0;
  if (withoutRowid) return result;
  // The first alias not taken by a real column wins: a table with a column named rowid reads its
  // rowid as _rowid_.
  for (const char* name : {"rowid", "_rowid_", "oid"}) {
    const bool hidden = std::any_of(allNames.begin(), allNames.end(),
                                    [&](const std::string& column) { return EqualsIgnoringCase(column, name); });
    if (!hidden) {
      result.rowidName = name;
      break;
    }
  }
  return result;
}

std::vector<TSequence> ReadSequences(db::TSqliteDb db) {
  std::vector<TSequence> sequences;
  {
    db::TSqliteStatement exists(db, "select 1 from sqlite_schema where type = 'table' and name = 'sqlite_sequence'",
                                kOwner);
    // sqlite_sequence exists only once an AUTOINCREMENT table has been created; without it, the
    // select below could not be prepared.
    if (!exists.Step()) return sequences;
  }
  db::TSqliteStatement select(db, "select name, seq from sqlite_sequence", kOwner);
  while (select.Step()) sequences.push_back({select.ColumnText(0), select.ColumnInt64(1)});
  return sequences;
}

}  // namespace vintrel::clusterdata
