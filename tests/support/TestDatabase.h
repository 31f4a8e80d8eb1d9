/*
 * A test-side wrapper around one sqlite3 connection, used to build fixture files and read them
 * back. Exec runs statements, and Query returns a select's rows as strings. The constructor opens
 * the file and the destructor closes it. Copying is deleted, so only one object ever closes the
 * handle.
 */
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vintrel::testing {

using TRows = std::vector<std::vector<std::string>>;

// A direct sqlite3 connection for preparing and inspecting the test file.
class TTestDatabase {
 public:
  explicit TTestDatabase(const std::string& path) {
    // sqlite3_open creates the file when it is absent, so a new path yields an empty database.
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db_));
  }
  ~TTestDatabase() { sqlite3_close(db_); }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  void Exec(const std::string& sql) {
    char* error = nullptr;
    // The string may hold several statements. The first failure throws with sqlite's message and
    // the SQL, and statements before it stay applied.
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "sqlite3_exec failed";
      sqlite3_free(error);
      throw std::runtime_error(message + " in: " + sql);
    }
  }

  // Every row of a select, NULL read as "<NULL>" so it differs from "".
  TRows Query(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    TRows rows;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const auto* text = sqlite3_column_text(statement, i);
        // Each value is read as text, so the integer 3 becomes "3".
        row.emplace_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
      }
      rows.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace vintrel::testing
