/*
 * Tests the account tool end to end. Each test builds a database file in a temporary folder with
 * Sql, runs the tool as a child process through RunAccountTool with the password on standard
 * input, then reads the file back. Stored hashes are checked with the password library's parse and
 * verify functions. The tests pin the exit codes: 0 for success, 1 for a refusal that leaves the
 * file unchanged, and 2 for a bad command line, which prints usage text.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "password/PasswordHash.h"
#include "support/ToolProcess.h"

namespace vintrel::testing {
namespace {

using TRows = std::vector<std::vector<std::string>>;

TRunResult RunAccountTool(const TTempFolder& folder, std::vector<std::string> args, const std::string& input = "") {
  return RunTool(folder, VINTREL_ACCOUNT_TOOL, std::move(args), input);
}

// Runs SQL on the file and returns its rows, NULL as "<NULL>".
TRows Sql(const std::string& path, const std::string& sql) {
  // Each call opens and closes its own connection, so the file is never held open while the tool
  // runs.
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot open " + path);
  TRows rows;
  // sqlite3_exec calls this once per result row of every statement in the string. A null values[i]
  // is SQL NULL. Returning 0 lets it go on to the next row.
  auto collect = [](void* target, int count, char** values, char**) {
    auto& out = *static_cast<TRows*>(target);
    out.emplace_back();
    for (int i = 0; i < count; ++i) out.back().emplace_back(values[i] ? values[i] : "<NULL>");
    return 0;
  };
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), collect, &rows, &error);
  // The message is copied before sqlite3_free, and the connection is closed before throwing, so a
  // failure leaks neither.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error(message);
  return rows;
}

TEST(AccountToolTest, SetsTheHashOfTheFirstRowOnlyAndNeverPrintsThePassword) {
  TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  // Row ids out of insertion order: the engine returns row id 2 first.
  Sql(path,
      "create table Manage(username text unique, password text, note text);"
      "insert into Manage(rowid, username, password, note) values(5, 'guest', 'guest', 'g'), (2, 'admin', 'old', 'a')");

  // The password goes in with a line end. The next two checks make sure no part of it comes back
  // on either output stream.
  const TRunResult set = RunAccountTool(folder, {"set-password", path}, "n3w secret\n");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  EXPECT_EQ(set.out.find("n3w"), std::string::npos) << set.out;
  EXPECT_EQ(set.err.find("n3w"), std::string::npos) << set.err;
  // Ordering by rowid puts row 2 (admin) first. The tool changed that row, the one the engine
  // returns first, and left row 5 and every note untouched.
  TRows rows = Sql(path, "select rowid, username, password, note from Manage order by rowid");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "2");
  EXPECT_EQ(rows[0][1], "admin");
  EXPECT_TRUE(password::ParseArgon2idHash(rows[0][2])) << rows[0][2];
  EXPECT_TRUE(password::VerifyPasswordHash("n3w secret", rows[0][2]));
  EXPECT_EQ(rows[0][3], "a");
  EXPECT_EQ(rows[1], (std::vector<std::string>{"5", "guest", "guest", "g"}));

  const TRunResult shown = RunAccountTool(folder, {"show", path});
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  // show reports the hash's parameters rather than the hash itself.
  EXPECT_EQ(shown.out, "User: admin\nPassword: hashed (argon2id: 65536 KiB, 2 passes, parallelism 1)\n");

  // --user renames the same row; a clashing name changes nothing.
  ASSERT_EQ(RunAccountTool(folder, {"set-password", path, "--user", "boss"}, "other\r\n").exitCode, 0);
  rows = Sql(path, "select rowid, username, password from Manage order by rowid");
  EXPECT_EQ(rows[0][1], "boss");
  EXPECT_TRUE(password::VerifyPasswordHash("other", rows[0][2])) << "the line end is not part of the password";
  // The unique constraint on username makes renaming to guest fail. Row 2 keeps both its name and
  // its hash.
  const TRunResult clash = RunAccountTool(folder, {"set-password", path, "--user=guest"}, "third\n");
  EXPECT_EQ(clash.exitCode, 1);
  EXPECT_NE(clash.err.find("UNIQUE"), std::string::npos) << clash.err;
  EXPECT_EQ(Sql(path, "select username, password from Manage where rowid=2"), (TRows{{"boss", rows[0][2]}}));
}

TEST(AccountToolTest, AddsTheAccountToAnEmptyTableAndShowsPlainPasswords) {
  TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  // No unique constraint and no row, so the tool must insert rather than update.
  Sql(path, "create table Manage(username text, password text)");

  // With no row to change, set-password needs --user to name the new account.
  const TRunResult noUser = RunAccountTool(folder, {"set-password", path}, "pw\n");
  EXPECT_EQ(noUser.exitCode, 1);
  EXPECT_NE(noUser.err.find("--user"), std::string::npos) << noUser.err;
  EXPECT_EQ(RunAccountTool(folder, {"show", path}).out, "Manage has no row: no sign-in can succeed.\n");

  // Input without a final line end is still taken as the password.
  ASSERT_EQ(RunAccountTool(folder, {"set-password", path, "--user", "admin"}, "pw").exitCode, 0);
  const TRows rows = Sql(path, "select username, password from Manage");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "admin");
  EXPECT_TRUE(password::VerifyPasswordHash("pw", rows[0][1]));

  // A stored value that does not parse as a hash is reported as plain text.
  Sql(path, "update Manage set password='plain'");
  EXPECT_EQ(RunAccountTool(folder, {"show", path}).out, "User: admin\nPassword: plain text\n");
}

TEST(AccountToolTest, RefusesWhatItCannotDoAndChangesNothing) {
  TTempFolder folder;
  const std::string missing = folder.File("missing.db3");
  const TRunResult noFile = RunAccountTool(folder, {"set-password", missing}, "pw\n");
  EXPECT_EQ(noFile.exitCode, 1);
  EXPECT_NE(noFile.err.find("does not exist"), std::string::npos) << noFile.err;
  // Neither command creates the missing file; sqlite would create it on open.
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(RunAccountTool(folder, {"show", missing}).exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(missing));

  const std::string other = folder.File("other.db3");
  Sql(other, "create table Accounts(username text, password text)");
  const TRunResult noTable = RunAccountTool(folder, {"set-password", other}, "pw\n");
  EXPECT_EQ(noTable.exitCode, 1);
  EXPECT_NE(noTable.err.find("has no table Manage"), std::string::npos) << noTable.err;

  const std::string narrow = folder.File("narrow.db3");
  Sql(narrow, "create table Manage(username text); insert into Manage values('admin')");
  const TRunResult noColumn = RunAccountTool(folder, {"set-password", narrow}, "pw\n");
  EXPECT_EQ(noColumn.exitCode, 1);
  EXPECT_NE(noColumn.err.find("no column password"), std::string::npos) << noColumn.err;

  const std::string good = folder.File("good.db3");
  Sql(good, "create table Manage(username text, password text); insert into Manage values('admin','old')");
  for (const std::string& input : std::vector<std::string>{"", "\n", std::string(2000, 'x') + "\n"}) {
    const TRunResult bad = RunAccountTool(folder, {"set-password", good}, input);
    EXPECT_EQ(bad.exitCode, 1) << input.size();
    EXPECT_NE(bad.err.find("nothing was changed"), std::string::npos) << bad.err;
  }
  EXPECT_EQ(Sql(good, "select * from Manage"), (TRows{{"admin", "old"}}));

  // These are an empty call, a file without a command, an unknown command, --user on show, --user
  // without a value, a second file, and a flag show does not take.
  const std::vector<std::vector<std::string>> badCalls = {
      {}, {"set-password"}, {"remove", good}, {"show", good, "--user", "x"}, {"set-password", good, "--user"},
      {"set-password", good, good}, {"show", "--force", good},
  };
  for (const auto& args : badCalls) {
    const TRunResult bad = RunAccountTool(folder, args);
    EXPECT_EQ(bad.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(bad.err.find("Usage:"), std::string::npos);
  }
  // --help is a success: usage goes to standard output with exit code 0.
  const TRunResult help = RunAccountTool(folder, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("set-password FILE [--user NAME]"), std::string::npos);
  EXPECT_EQ(Sql(good, "select * from Manage"), (TRows{{"admin", "old"}}));
}

}  // namespace
}  // namespace vintrel::testing
