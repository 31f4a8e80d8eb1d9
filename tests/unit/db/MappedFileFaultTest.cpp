#include "db/MappedFileFaults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "db/FDConnection.h"
#include "db/FDException.h"
#include "db/SqliteStatement.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace vintrel::db {
namespace {

using vintrel::testing::RunTool;
using vintrel::testing::TTempFolder;

// Every row of the table, as the connection reads it now.
std::vector<std::string> AllRows(TFDConnection& connection) {
  std::vector<std::string> rows;
  TSqliteStatement statement(connection.Db(), "select id, body from t", "Probe");
  while (statement.Step()) rows.push_back(statement.ColumnText(0) + ":" + statement.ColumnText(1));
  return rows;
}

void RunOrFail(const TTempFolder& folder, const std::string& program, const std::vector<std::string>& args) {
  const testing::TRunResult result = RunTool(folder, program, args);
  ASSERT_EQ(result.exitCode, 0) << program << ": " << result.err;
}

// Another process empties the file, then puts the same bytes back (so
// SQLite's change counter is the same as before and SQLite itself sees no
// reason to read the file afresh). A read of the emptied file fails, the
// process goes on, and once the file is back the connection reads it right,
// not the zeros that stood in for its missing pages. Emptied while a
// statement reads through the map: the missing pages fault (SIGBUS);
// emptied between statements: the next one reads an empty file.
TEST(MappedFileFaultTest, EmptiedFileIsAnErrorOfThatReadAndTheRestoredFileReadsRight) {
  struct TCase {
    const char* name;
    bool midStatement;
    const char* failure;
  };
  for (const TCase& c : {TCase{"mid-statement", true, "database disk image is malformed"},
                         TCase{"between statements", false, "no such table: t"}}) {
    SCOPED_TRACE(c.name);
    TTempFolder folder;
    const std::string path = folder.File("Mydata.db3");
    TFDConnection connection;
    connection.Params() = {"Database=" + path};
    connection.ExecSQL("create table t(id integer primary key, body text)");
    connection.ExecSQL(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
        "insert into t select i, printf('%0300d', i) from n");
    const std::vector<std::string> expected = AllRows(connection);
    ASSERT_EQ(expected.size(), 3000u);
    RunOrFail(folder, "/usr/bin/cp", {path, folder.File("backup.db3")});

    const std::uint64_t faultsBefore = MappedFileFaults();
    std::string failure = "(no error)";
    try {
      TSqliteStatement statement(connection.Db(), "select id, body from t", "Probe");
      ASSERT_TRUE(statement.Step());
      if (c.midStatement) RunOrFail(folder, "/usr/bin/truncate", {"-s", "0", path});
      while (statement.Step()) {
      }
      if (!c.midStatement) {
        RunOrFail(folder, "/usr/bin/truncate", {"-s", "0", path});
        AllRows(connection);
      }
    } catch (const EFDException& error) {
      failure = error.what();
    }
    EXPECT_EQ(failure, c.failure);
    if (c.midStatement) {
      EXPECT_GT(MappedFileFaults(), faultsBefore);
    }

    RunOrFail(folder, "/usr/bin/cp", {folder.File("backup.db3"), path});
    EXPECT_EQ(AllRows(connection), expected);
  }
}

// The handler answers only a missing page of a shared read-only file map;
// any other bus error ends the process as before: by the signal, or by the
// handler that was there before (a sanitizer's report, exit status 1).
bool EndedByTheBusError(int status) {
  return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
}

TEST(MappedFileFaultTest, OtherBusErrorsStillEndTheProcess) {
  TTempFolder folder;
  const std::string empty = folder.File("empty");
  RunOrFail(folder, "/usr/bin/truncate", {"-s", "0", empty});
  CatchMappedFileFaults();
  EXPECT_EXIT(::raise(SIGBUS), EndedByTheBusError, "") << "a bus error sent by a process";
  EXPECT_EXIT(
      {
        // A private map past the file's end: the same missing page, in a
        // map that is not a database's.
        const int fd = ::open(empty.c_str(), O_RDONLY);
        const auto* page = static_cast<const volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fd, 0));
        std::exit(page[0]);
      },
      EndedByTheBusError, "")
      << "a missing page of a private map";
}

}  // namespace
}  // namespace vintrel::db
