#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vintrel::clusterdata {

// Refuses, before the cluster is asked, a folder that is missing or whose
// files a dump may not replace (see WriteDumpFiles). Throws
// std::runtime_error with a message for the user.
void CheckDumpFolder(const std::string& folder, bool replace);

// What a dump wrote.
struct TDumpSummary {
  std::string databasePath;
  std::string historyPath;
  std::int64_t tables = 0;
  std::int64_t historyEntries = 0;
};

// Turns the engine's dump of the cluster's database (the database file's
// bytes and its WAL's) into the two files that the server uses without a
// cluster, in `folder`: Mydata.db3 without any of the server's objects
// (names beginning with _vintrel_) and History.db3 with the history's
// entries taken from the server's tables, both with a rollback journal.
// Both are made under scratch names in the folder, checked, and moved into
// place only when complete: a failed dump leaves neither. Existing files
// are replaced only when `replace` is set, and never while a journal or
// WAL of them lies beside them (a server may be using them). Throws
// std::runtime_error with a message for the user.
// Thread safety: any thread; one call per folder at a time.
TDumpSummary WriteDumpFiles(std::string_view database, std::string_view wal, const std::string& folder, bool replace);

}  // namespace vintrel::clusterdata
