/*
 * Tests WriteDumpFiles and CheckDumpFolder directly on bytes, with no cluster. The fixture builds
 * a WAL-mode database with the sample tables, history tables named with the _vintrel_ prefix and
 * the server's objects, and captures its main file and WAL as the dump input. expected.db3,
 * holding only the sample tables, is the reference for the dumped user database. Tests check the
 * split into Mydata.db3 and History.db3, the refusal to replace existing files, and that unusable
 * input leaves no file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClusterSampleData.h"
#include "TypedContent.h"
#include "clusterdata/DumpFiles.h"
#include "history/HistorySchema.h"
#include "support/TempFolder.h"
#include "support/WholeFile.h"

namespace vintrel::clusterdata {
namespace {

using testing::ReadTypedContent;
using testing::ReadWholeFile;
using testing::TRows;
using testing::TTempFolder;
using testing::TTestDatabase;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

void RunScript(TTestDatabase& db, const std::vector<std::string>& statements) {
  for (const std::string& sql : statements) db.Exec(sql);
}

// A database as the cluster's engine keeps it: the user's tables beside
// the server's, most of it still in the WAL. Its two files' bytes are
// what the engine's dump gives.
class ClusterDumpFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(folder_.Path() / "engine");
    std::filesystem::create_directory(folder_.Path() / "out");
    const std::string path = folder_.File("engine/Mydata.db3");
    TTestDatabase engine(path);
    engine.Exec("pragma journal_mode = wal; pragma wal_autocheckpoint = 0;");
    engine.Exec(kSampleTablesSql);
    RunScript(engine, history::HistorySchemaStatements("", "_vintrel_"));
    engine.Exec(kSampleServerObjectsSql);
    // Read while the connection holds them: the WAL goes when it closes.
    database_ = ReadWholeFile(path);
    wal_ = ReadWholeFile(path + "-wal");
    ASSERT_GT(wal_.size(), database_.size()) << "the test wants most pages in the WAL";

    // The same sample tables alone: what the dumped Mydata.db3 must equal.
    TTestDatabase expected(folder_.File("expected.db3"));
    expected.Exec(kSampleTablesSql);
  }

  std::string Out(const std::string& name) const { return folder_.File("out/" + name); }

  TTempFolder folder_;
  std::string database_;
  std::string wal_;
};

TEST_F(ClusterDumpFiles, WritesTheUsersDatabaseAndTheHistoryFile) {
  // false means no replacing, which is fine for the empty out folder.
  const TDumpSummary summary = WriteDumpFiles(database_, wal_, folder_.File("out"), false);
  EXPECT_EQ(summary.databasePath, Out("Mydata.db3"));
  EXPECT_EQ(summary.historyPath, Out("History.db3"));
  EXPECT_EQ(summary.tables, 5);
  EXPECT_EQ(summary.historyEntries, 2);
  EXPECT_EQ(FolderEntries(folder_.Path() / "out"), (std::vector<std::string>{"History.db3", "Mydata.db3"}));

  // Exactly the user's objects and rows, with a rollback journal.
  EXPECT_EQ(ReadTypedContent(Out("Mydata.db3")), ReadTypedContent(folder_.File("expected.db3")));
  {
    TTestDatabase dumped(Out("Mydata.db3"));
    EXPECT_EQ(dumped.Query("pragma journal_mode"), (TRows{{"delete"}}));
    EXPECT_EQ(dumped.Query("select count(*) from sqlite_schema where name like '%vintrel%'"), (TRows{{"0"}}));
    // A zero freelist means the pages of the server's objects were not left behind as free pages
    // in the file.
    EXPECT_EQ(dumped.Query("pragma freelist_count"), (TRows{{"0"}})) << "the server's pages are given back";
    EXPECT_EQ(dumped.Query("select seq from sqlite_sequence where name = 'counters'"), (TRows{{"3"}}));
  }

  // The history as the server's file mode keeps it.
  TTestDatabase reference(folder_.File("reference-history.db3"));
  // The history file's schema must match what the history file statements create for a standalone
  // file.
  RunScript(reference, history::HistoryFileStatements("main"));
  TTestDatabase history(Out("History.db3"));
  EXPECT_EQ(history.Query("pragma user_version"), (TRows{{"1"}}));
  EXPECT_EQ(history.Query("pragma journal_mode"), (TRows{{"delete"}}));
  const testing::TTypedContent content = ReadTypedContent(history);
  EXPECT_EQ(content.schema, ReadTypedContent(reference).schema);
  // Values carry their storage class, so a blob read back as text, or an integer read back as
  // text, would fail.
  EXPECT_EQ(content.tables.at("entry"),
            (TRows{{"integer:4", "integer:4", "text:'2026-01-02T03:04:05.678Z'", "text:'admin'", "text:'127.0.0.1'",
                    "text:'GridData.php'", "text:'update'", "text:'product'", "null:NULL"},
                   {"integer:7", "integer:7", "text:'2026-01-02T03:04:06.000Z'", "text:'管理员'", "text:'::1'",
                    "text:'History.php'", "text:'undo'", "text:'product'", "integer:4"}}));
  EXPECT_EQ(content.tables.at("entry_row"),
            (TRows{{"integer:4", "integer:0", "text:'product'", "text:'P00001'", "text:'P00001'", "blob:X'01020304'",
                    "blob:X'05060708'"},
                   {"integer:7", "integer:0", "text:'product'", "text:'P00001'", "text:'P00001'", "blob:X'05060708'",
                    "blob:X'01020304'"},
                   {"integer:7", "integer:1", "text:'Tree'", "null:NULL", "text:'A10'", "null:NULL", "blob:X''"}}));
  // 12 is kept although the highest entry id is 7.
  EXPECT_EQ(history.Query("select seq from sqlite_sequence where name = 'entry'"), (TRows{{"12"}}))
      << "entry ids are never given again";
}

TEST_F(ClusterDumpFiles, KeepsExistingFilesUnlessToldToReplaceThem) {
  const std::string folder = folder_.File("out");
  std::ofstream(Out("Mydata.db3")) << "older";
  // CheckDumpFolder alone refuses the folder, without any bytes to write.
  EXPECT_THROW(CheckDumpFolder(folder, false), std::runtime_error);
  try {
    WriteDumpFiles(database_, wal_, folder, false);
    FAIL() << "an existing file was overwritten";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("already exists; give --force"), std::string::npos) << error.what();
  }
  // The old content stays, and History.db3 was not created: the check comes before any write.
  EXPECT_EQ(ReadWholeFile(Out("Mydata.db3")), "older");
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"Mydata.db3"}));

  // History.db3 alone in the way is refused just the same.
  std::filesystem::remove(Out("Mydata.db3"));
  std::ofstream(Out("History.db3")) << "old history";
  EXPECT_THROW(WriteDumpFiles(database_, wal_, folder, false), std::runtime_error);
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"History.db3"}));

  // true replaces both files.
  WriteDumpFiles(database_, wal_, folder, true);
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"History.db3", "Mydata.db3"}));
  EXPECT_EQ(ReadTypedContent(Out("Mydata.db3")), ReadTypedContent(folder_.File("expected.db3")));
  EXPECT_EQ(ReadTypedContent(Out("History.db3")).tables.at("entry").size(), 2u);

  // A journal or WAL beside a file: a server may hold it; never replaced.
  for (const char* companion : {"Mydata.db3-wal", "History.db3-journal"}) {
    std::ofstream(Out(companion)) << "in use";
    const std::string before = ReadWholeFile(Out("Mydata.db3"));
    EXPECT_THROW(WriteDumpFiles(database_, wal_, folder, true), std::runtime_error) << companion;
    EXPECT_EQ(ReadWholeFile(Out("Mydata.db3")), before);
    std::filesystem::remove(Out(companion));
  }
  EXPECT_EQ(FolderEntries(folder), (std::vector<std::string>{"History.db3", "Mydata.db3"}));
}

TEST_F(ClusterDumpFiles, LeavesNoFileWhenTheDumpCannotBeUsed) {
  const std::string folder = folder_.File("out");
  struct TCase {
    const char* label;
    std::string database;
    std::string wal;
  };
  // The bytes from 8192 to 12287 are overwritten with 0xff. The size check ensures that range lies
  // inside the file.
  std::string damaged = ReadWholeFile(folder_.File("expected.db3"));
  ASSERT_GE(damaged.size(), 4u * 4096);
  damaged.replace(2 * 4096, 4096, std::string(4096, '\xff'));
  const TCase cases[] = {
      {"not a database", std::string(4096, 'x'), ""},
      {"a damaged page", damaged, ""},
  };
  for (const TCase& c : cases) {
    try {
      WriteDumpFiles(c.database, c.wal, folder, false);
      ADD_FAILURE() << c.label << ": no failure";
    } catch (const std::runtime_error& error) {
      // Both the foreign bytes and the damaged page fail with the same prefix, and the folder
      // stays empty.
      EXPECT_TRUE(std::string(error.what()).starts_with("the dumped database cannot be used: ")) << error.what();
    }
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{}) << c.label;
  }
  // A missing target folder is an error. The dump does not create it.
  EXPECT_THROW(WriteDumpFiles(database_, wal_, folder_.File("missing"), false), std::runtime_error);
}

}  // namespace
}  // namespace vintrel::clusterdata
