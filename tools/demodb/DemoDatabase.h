#pragma once

#include <string>

namespace vintrel::demo {

struct TDemoDatabaseSummary {
  long treeNodes = 0;
  long products = 0;
};

// Creates the tables Manage, Tree and product in the empty database file at
// path and fills them, all in one transaction; a database that already
// holds a table or index is refused unchanged. passwordHash is stored as it
// is in Manage.password. Throws std::runtime_error
// with SQLite's message on failure.
TDemoDatabaseSummary WriteDemoDatabase(const std::string& path, const std::string& userName,
                                       const std::string& passwordHash, long productCount);

}  // namespace vintrel::demo
