/*
 * Tests how the history is kept small: RetentionFromEnvironment turns two environment variables
 * into a day limit and an entry limit, PruneStep deletes the oldest history entries that break
 * either limit, and FormatEntryTime and EntryTimeDaysBefore write the UTC text times that entries
 * carry. The prune fixture opens a user database with SQLite, attaches the history with
 * EnsureHistoryAttached, fills history.entry and history.entry_row by hand, then reads History.db3
 * on its own connection to see what each step left.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "history/EntryTime.h"
#include "history/HistoryFile.h"
#include "history/Retention.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::history {
namespace {

using testing::TRows;
using namespace std::chrono_literals;

TEST(Retention, SettingsComeFromTheEnvironment) {
  struct TCase {
    const char* days;
    const char* entries;
    int expectedDays;      // -1: refused
    std::int64_t expectedEntries;
  };
  // Unset or empty variables give the defaults of 90 days and 100000 entries; zero, a negative
  // number, a unit suffix, an exponent, 36501 days and a leading space are all refused.
  const TCase cases[] = {
      {nullptr, nullptr, 90, 100000}, {"", "", 90, 100000},     {"7", "50", 7, 50},
      {"0", nullptr, -1, 0},          {"-3", nullptr, -1, 0},    {"7d", nullptr, -1, 0},
      {nullptr, "1e5", -1, 0},        {"36501", nullptr, -1, 0}, {nullptr, " 5", -1, 0},
  };
  for (const TCase& c : cases) {
    // A null pointer in a case becomes std::nullopt, the unset case; both variables are set again
    // for each case.
    const testing::TScopedEnvironment days("VINTREL_HISTORY_DAYS",
                                           c.days ? std::optional<std::string>(c.days) : std::nullopt);
    const testing::TScopedEnvironment entries("VINTREL_HISTORY_MAX_ENTRIES",
                                              c.entries ? std::optional<std::string>(c.entries) : std::nullopt);
    // The label names the failing case in the test output, since all cases share one test.
    const std::string label = std::string(c.days ? c.days : "unset") + " / " + (c.entries ? c.entries : "unset");
    if (c.expectedDays < 0) {
      EXPECT_THROW(RetentionFromEnvironment(), std::invalid_argument) << label;
    } else {
      const TRetention retention = RetentionFromEnvironment();
      EXPECT_EQ(retention.Days, c.expectedDays) << label;
      EXPECT_EQ(retention.MaxEntries, c.expectedEntries) << label;
    }
  }
}

class PruneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(folder_.File("Mydata.db3").c_str(), &db_), SQLITE_OK);
    // The inserts below address history.entry, so the history must be attached before any entry is
    // added.
    EnsureHistoryAttached(db_);
  }
  void TearDown() override { sqlite3_close(db_); }

  void AddEntries(int count, std::chrono::system_clock::time_point at) {
    for (int i = 0; i < count; ++i) {
      // Each entry gets one entry_row tied to it by last_insert_rowid(), so the entry count and
      // the row count must stay equal after every prune.
      const std::string sql = "insert into history.entry(at,user,client,document,action,tbl) values('" +
                              FormatEntryTime(at) + "','u','c','GridData.php','update','product');"
                              "insert into history.entry_row(entry,seq,tbl) values(last_insert_rowid(),0,'product')";
      ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }

  TRows Ids() {
    // A second connection reads the file itself, so only what PruneStep committed is seen: min id,
    // max id, entry count, row count.
    testing::TTestDatabase history(folder_.File("History.db3"));
    return history.Query("select min(id), max(id), count(*), (select count(*) from entry_row) from entry");
  }

  testing::TTempFolder folder_;
  sqlite3* db_ = nullptr;
};

// A backlog goes a few entries per change, oldest first, until the count
// and the age are both kept.
TEST_F(PruneTest, TheOldestGoInSmallStepsUntilBothLimitsHold) {
  const auto now = std::chrono::system_clock::now();
  AddEntries(30, now - 48h);
  AddEntries(20, now);
  const TRetention retention{1, 25};
  // 50 entries, ids 1-30 two days old: the first step leaves ids 21-50, still 30 entries and 10 of
  // them older than a day.
  PruneStep(db_, retention, 50, now);
  EXPECT_EQ(Ids(), (TRows{{"21", "50", "30", "30"}}));
  PruneStep(db_, retention, 50, now);  // the last 10 older than a day
  EXPECT_EQ(Ids(), (TRows{{"31", "50", "20", "20"}}));
  // 20 entries, none older than a day: both limits hold and nothing goes.
  PruneStep(db_, retention, 50, now);
  EXPECT_EQ(Ids(), (TRows{{"31", "50", "20", "20"}}));
  PruneStep(db_, TRetention{1, 5}, 50, now);  // now the count
  EXPECT_EQ(Ids(), (TRows{{"46", "50", "5", "5"}}));
}

TEST(EntryTime, IsUtcWithMilliseconds) {
  const std::chrono::system_clock::time_point time{std::chrono::milliseconds(1700000000123)};
  // 1700000000123 ms is 2023-11-14T22:13:20.123Z; 90 days earlier comes back with .000, so the
  // milliseconds are dropped.
  EXPECT_EQ(FormatEntryTime(time), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(EntryTimeDaysBefore(time, 90), "2023-08-16T22:13:20.000Z");
}

}  // namespace
}  // namespace vintrel::history
