#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vintrel::history {

// The history's two tables, by their names in History.db3.
inline constexpr char kEntryTable[] = "entry";
inline constexpr char kEntryRowTable[] = "entry_row";

// The statements that create the history's tables and indexes (version 1,
// docs/history.md) where they are missing. `schema` names the attached
// database that holds them ("history"; empty: the main one); every table
// and index name gets `namePrefix` in front (the cluster's database keeps
// them beside the user's tables as "_vintrel_entry", ...). The schema
// version (PRAGMA user_version) is the caller's: only a file of its own
// carries one.
std::vector<std::string> HistorySchemaStatements(std::string_view schema, std::string_view namePrefix);

// The same for a history file of its own (History.db3) attached as
// `schema`, with the file's schema version last.
std::vector<std::string> HistoryFileStatements(std::string_view schema);

}  // namespace vintrel::history
