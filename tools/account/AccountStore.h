#pragma once

#include <optional>
#include <string>

namespace vintrel::account {

// The account row the server signs in against: the first row that the
// SQLite returns for "select*from Manage".
struct TAccountRow {
  std::string userName;     // NULL reads as ""
  std::string passwordKind; // "hashed (argon2id, ...)", "plain text" or "empty"
};

// What set-password did.
struct TSetPasswordResult {
  std::string userName;
  bool rowAdded = false;
};

// Stores passwordHash in the password column of the account row, and
// userName in its username column when given; the row keeps its row id and
// every other column. A row is added when Manage is empty (userName needed
// then). One transaction; waits up to a few seconds for a running server's
// lock. Throws std::runtime_error with a message for the user: a missing
// file (nothing is created), no table Manage, a missing column, a WITHOUT
// ROWID table, or SQLite's own message.
TSetPasswordResult SetAccountPassword(const std::string& path, const std::string& passwordHash,
                                      const std::optional<std::string>& userName);

// The account row, or nullopt when Manage has no row. Opens the file read-only.
std::optional<TAccountRow> ShowAccount(const std::string& path);

}  // namespace vintrel::account
