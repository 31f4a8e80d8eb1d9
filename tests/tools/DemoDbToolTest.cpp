/*
 * Runs the demo-database maker as a separate process in a temporary folder, then opens the file it
 * wrote with TFDConnection and TFDQuery to check the Manage, Tree and product tables. The tests
 * cover a given password that is stored as an Argon2id hash and never echoed, and a generated
 * password that is printed once and differs from run to run. They also cover filling an empty file
 * in place while another connection holds it open. Refusals are checked as well: a file with any
 * content or a missing folder exits 1, a malformed call exits 2, and FolderEntries confirms no
 * stray file is left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/FDQuery.h"
#include "password/PasswordHash.h"
#include "support/ToolProcess.h"

namespace vintrel::db {
namespace {

using vintrel::testing::ReadWholeFile;
using vintrel::testing::TRunResult;
using vintrel::testing::TTempFolder;

// Runs the demo-database maker.
TRunResult RunTool(const TTempFolder& folder, std::vector<std::string> args) {
  // The tool's path comes from VINTREL_DEMO_DB_TOOL; the arguments are moved because this copy is
  // not used again.
  return vintrel::testing::RunTool(folder, VINTREL_DEMO_DB_TOOL, std::move(args));
}

std::vector<std::string> FolderEntries(const TTempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so the comparisons with a fixed vector do not depend on the order the directory
  // iterator yields.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DemoDbToolTest, MakesDatabaseTheHandlersCanUse) {
  TTempFolder folder;
  std::filesystem::create_directory(folder.Path() / "DataBase");
  const std::string path = folder.File("DataBase/Mydata.db3");
  const TRunResult run = RunTool(folder, {"--password", "s3cret \"pw\"", "--products", "120", path});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("Account: admin\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("s3cret"), std::string::npos) << "a given password is not echoed";
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"DataBase"}));
  // Checks the entry the iterator yields first inside DataBase, so the database must be there
  // under its exact name.
  EXPECT_EQ(std::filesystem::directory_iterator(folder.Path() / "DataBase")->path().filename(), "Mydata.db3");

  TFDConnection connection;
  connection.Params() = {"Database=" + path};
  TFDQuery query("FDQuery1", connection);

  query.Open("select*from Manage");
  EXPECT_EQ(query.FieldByName("username").AsString(), "admin");
  const std::string stored = query.FieldByName("password").AsString();
  // Parsing as an Argon2id hash shows the column holds a hash rather than the plain password.
  EXPECT_TRUE(password::ParseArgon2idHash(stored)) << stored;
  EXPECT_TRUE(password::VerifyPasswordHash("s3cret \"pw\"", stored));

  // Tree: exactly two columns; well-formed ids in id order (3 + 2k
  // characters, "A" and digits, every parent present), two levels deep and
  // some third-level nodes.
  query.Open("select*from Tree order by id");
  ASSERT_EQ(query.FieldCount(), 2u);
  std::set<std::string> ids;
  int topLevel = 0;
  int thirdLevel = 0;
  for (; !query.Eof(); query.Next()) {
    const std::string id = query.Fields(0).AsString();
    // Ids look like A10, A1003, A100305: "A", two digits, then any number of digit pairs.
    EXPECT_TRUE(std::regex_match(id, std::regex("A[0-9]{2}([0-9]{2})*"))) << id;
    EXPECT_FALSE(query.Fields(1).AsString().empty()) << id;
    if (id.size() > 3) {
      // The parent is the id without its last two characters (A1003 gives A10); with rows in id
      // order a parent sorts before its children, so it is already in ids.
      EXPECT_TRUE(ids.count(id.substr(0, id.size() - 2))) << id;
    }
    topLevel += id.size() == 3;
    // Length 7 is the third level: "A" plus three digit pairs.
    thirdLevel += id.size() == 7;
    ids.insert(id);
  }
  EXPECT_GE(topLevel, 4);
  EXPECT_LE(topLevel, 6);
  EXPECT_GT(thirdLevel, 0);

  std::vector<std::string> columns;
  connection.GetFieldNames("", "", "product", "", columns);
  ASSERT_GE(columns.size(), 5u);
  // Only the first three names are fixed; the rest are reached from the end, so extra middle
  // columns do not matter.
  EXPECT_EQ(std::vector<std::string>(columns.begin(), columns.begin() + 3),
            (std::vector<std::string>{"codeID", "p_tid", "p_name"}));

  // A distinct count equal to the count shows the codes are unique, and the zero padding makes
  // text min/max equal P00001 and P00120.
  query.Open("select count(*), count(distinct codeID), min(codeID), max(codeID) from product");
  EXPECT_EQ(query.Fields(0).AsString(), "120");
  EXPECT_EQ(query.Fields(1).AsString(), "120");
  EXPECT_EQ(query.Fields(2).AsString(), "P00001");
  EXPECT_EQ(query.Fields(3).AsString(), "P00120");

  // Every product sits on a tree node; the last two columns are numbers.
  const std::string last = columns[columns.size() - 1];
  const std::string beforeLast = columns[columns.size() - 2];
  // Counts rows breaking any of the three rules at once, so a single zero proves all of them; the
  // column names are spliced in unquoted.
  query.Open("select count(*) from product where p_tid not in (select id from Tree) or typeof(" + beforeLast +
             ") not in ('real','integer') or typeof(" + last + ") not in ('real','integer')");
  EXPECT_EQ(query.Fields(0).AsString(), "0");

  // The front end sends a row back as its values joined by commas, so no
  // value may hold one.
  std::string allValues;
  // Builds ifnull(codeID,'')||ifnull(p_tid,'')||…; without ifnull one NULL would make the whole
  // concatenation NULL and hide a comma in another column.
  for (const auto& name : columns) allValues += (allValues.empty() ? "" : "||") + ("ifnull(" + name + ",'')");
  query.Open("select count(*) from product where instr(" + allValues + ", ',') > 0");
  EXPECT_EQ(query.Fields(0).AsString(), "0");

  // The double-quoted "A10%" names no column, so SQLite reads it as a string; getting 10 rows
  // under the limit means the A10 subtree holds at least ten products.
  query.Open("select*from product where p_tid like \"A10%\" limit 0,10");
  EXPECT_EQ(query.RecordCount(), 10);
}

TEST(DemoDbToolTest, GeneratesAndPrintsPasswordOnce) {
  TTempFolder folder;
  std::set<std::string> passwords;
  for (const char* name : {"a.db3", "b.db3"}) {
    // Both runs use the same folder, and --products=0 checks the equals form of an option.
    const TRunResult run = RunTool(folder, {"--user", "boss", "--products=0", folder.File(name)});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.out, match, std::regex("Account: boss  Password: (\\S+)\n"))) << run.out;
    const std::string password = match[1];
    // The regex takes the run of non-space characters after two spaces; the generated password
    // must be exactly 12 of them.
    EXPECT_EQ(password.size(), 12u);
    passwords.insert(password);

    TFDConnection connection;
    connection.Params() = {"Database=" + folder.File(name)};
    TFDQuery query("FDQuery1", connection);
    query.Open("select*from Manage");
    ASSERT_EQ(query.RecordCount(), 1);
    EXPECT_EQ(query.Fields(0).AsString(), "boss");
    EXPECT_TRUE(password::VerifyPasswordHash(password, query.Fields(1).AsString()));
  }
  // Two entries show the two generated passwords differ.
  EXPECT_EQ(passwords.size(), 2u);
}

// A sign-in that found no database leaves an empty file, which the server
// may still hold open: the tool fills it in place, and that connection sees
// the tables.
TEST(DemoDbToolTest, FillsAnEmptyFileInPlace) {
  TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  // Creates a zero-byte file.
  std::ofstream(path).close();
  TFDConnection serverConnection;
  serverConnection.Params() = {"Database=" + path};
  TFDQuery serverQuery("FDQuery1", serverConnection);
  // This connection stays open across the tool's run and sees an empty schema first.
  serverQuery.Open("select count(*) from sqlite_schema");
  ASSERT_EQ(serverQuery.Fields(0).AsString(), "0");

  const TRunResult run = RunTool(folder, {"--password", "pw", "--products", "5", path});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("Filled the empty file " + path + ": ")) << run.out;
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Mydata.db3"})) << "no scratch file or journal is left";

  // The same connection opened before the fill now sees the new tables without reopening.
  serverQuery.Open("select username, password from Manage");
  EXPECT_EQ(serverQuery.Fields(0).AsString(), "admin");
  EXPECT_TRUE(password::VerifyPasswordHash("pw", serverQuery.Fields(1).AsString()));
  serverQuery.Open("select count(*) from product");
  EXPECT_EQ(serverQuery.Fields(0).AsString(), "5");
}

TEST(DemoDbToolTest, RefusesToOverwriteOrGuess) {
  TTempFolder folder;
  const std::string path = folder.File("Mydata.db3");
  // Non-database content must survive untouched, with exit code 1.
  std::ofstream(path) << "precious";

  const TRunResult run = RunTool(folder, {"--password", "pw", path});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
  EXPECT_EQ(ReadWholeFile(path), "precious");
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Mydata.db3"})) << "no scratch file is left";
  // Content of any kind is kept: a database with tables, even a one-byte file.
  const std::string tablesOnly = folder.File("tables.db3");
  {
    TFDConnection connection;
    connection.Params() = {"Database=" + tablesOnly};
    // A real SQLite file with an unrelated table still counts as existing content.
    connection.ExecSQL("create table Notes(text text)");
  }
  const std::string oneByte = folder.File("one-byte.db3");
  // One byte is enough for a file not to count as empty.
  std::ofstream(oneByte) << "x";
  for (const std::string& kept : {tablesOnly, oneByte}) {
    const std::string before = ReadWholeFile(kept);
    const TRunResult refused = RunTool(folder, {"--password", "pw", kept});
    EXPECT_EQ(refused.exitCode, 1) << kept;
    EXPECT_NE(refused.err.find("already exists"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadWholeFile(kept), before) << kept;
  }
  // Removed so that the folder check at the end sees only Mydata.db3.
  std::filesystem::remove(tablesOnly);
  std::filesystem::remove(oneByte);

  // Each call is malformed: no arguments, a negative count, a count with trailing letters, an
  // empty password, --user without a value, an unknown option, and two paths; each must exit 2 and
  // print usage.
  const std::vector<std::vector<std::string>> badCalls = {
      {},
      {"--products", "-1", folder.File("x.db3")},
      {"--products", "12abc", folder.File("x.db3")},
      {"--password", "", folder.File("x.db3")},
      {"--user"},
      {"--force", folder.File("x.db3")},
      {folder.File("x.db3"), folder.File("y.db3")},
  };
  for (const auto& args : badCalls) {
    const TRunResult bad = RunTool(folder, args);
    EXPECT_EQ(bad.exitCode, 2) << (args.empty() ? "(none)" : args[0]);
    EXPECT_NE(bad.err.find("Usage:"), std::string::npos);
  }
  // A missing parent folder is a failure while running (exit 1), not a usage error.
  const TRunResult noFolder = RunTool(folder, {folder.File("missing/Mydata.db3")});
  EXPECT_EQ(noFolder.exitCode, 1);
  EXPECT_NE(noFolder.err.find("does not exist"), std::string::npos) << noFolder.err;
  // None of the refused calls created x.db3 or any other file.
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Mydata.db3"}));
}

}  // namespace
}  // namespace vintrel::db
