#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/SqliteDb.h"

namespace vintrel::clusterdata {

// Names that start with this (in any case) belong to the server in a
// cluster: its history tables and the triggers that capture row images.
inline constexpr char kServerObjectPrefix[] = "_vintrel_";
// The database the server opens on the cluster.
inline constexpr char kClusterDatabaseName[] = "Mydata.db3";

bool IsServerObjectName(std::string_view name);

// A name as an SQL identifier: in double quotes, inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// One row of sqlite_schema.
struct TSchemaObject {
  std::string type;  // "table", "index", "view" or "trigger"
  std::string name;
  std::string tableName;
  std::string sql;
};

// The database's own objects in the order SQLite keeps them (their order
// of creation), without SQLite's internal ones (sqlite_sequence, automatic
// indexes, ...).
std::vector<TSchemaObject> ReadSchemaObjects(db::TSqliteDb db);

// Whether a table's text creates a virtual table.
bool IsVirtualTable(const TSchemaObject& object);

// How a table's rows are read and written again.
struct TTableColumns {
  // The name under which the rowid is read and written ("rowid", "_rowid_"
  // or "oid", the first that no column hides); empty for a table without
  // rowid, or when columns hide all three names.
  std::string rowidName;
  // The stored columns in the table's order; generated columns are left
  // out (SQLite computes them again).
  std::vector<std::string> columns;
};

TTableColumns ReadTableColumns(db::TSqliteDb db, const std::string& table);

// The value of sqlite_sequence for an AUTOINCREMENT table (the largest id
// it ever gave), if it has one.
struct TSequence {
  std::string table;
  std::int64_t value = 0;
};
std::vector<TSequence> ReadSequences(db::TSqliteDb db);

}  // namespace vintrel::clusterdata
