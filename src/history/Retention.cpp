#include "history/Retention.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/SqliteStatement.h"
#include "history/HistoryFile.h"
#include "history/EntryTime.h"

namespace vintrel::history {

namespace {

constexpr char kOwner[] = "History";

std::int64_t PositiveVariable(const char* name, std::int64_t fallback, std::int64_t maximum) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  const std::string text(value);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size() || number < 1 || number > maximum) {
    throw std::invalid_argument(std::string(name) + " must be a whole number from 1 to " + std::to_string(maximum) +
                                ", not '" + text + "'");
  }
  return number;
}

}  // namespace

TRetention RetentionFromEnvironment() {
  TRetention retention;
  // A century: beyond any real need, and far from the clock's limits.
  constexpr std::int64_t kMaxDays = 36500;
  retention.Days = static_cast<int>(PositiveVariable("VINTREL_HISTORY_DAYS", TRetention::kDefaultDays, kMaxDays));
  retention.MaxEntries = PositiveVariable("VINTREL_HISTORY_MAX_ENTRIES", TRetention::kDefaultMaxEntries,
                                          std::int64_t{1} << 53);
  return retention;
}

const TRetention& ProcessRetention() {
  static const TRetention retention = RetentionFromEnvironment();
  return retention;
}

void PruneStep(db::TSqliteDb db, const TRetention& retention, std::int64_t newestId,
               std::chrono::system_clock::time_point now) {
  const std::string oldestKept = EntryTimeDaysBefore(now, retention.Days);
  // Ids grow by one per committed entry, so newestId - MaxEntries is the
  // last id beyond the count. Only the oldest few are looked at: when none
  // of them is due, none after them is (times grow with ids).
  std::vector<std::int64_t> due;
  {
    db::TSqliteStatement select(db,
                                HistorySql(db, "select id from (select id, at from history.entry order by id limit ?)"
                                " where id <= ? or at < ?"),
                                kOwner);
    select.BindInt64(1, kPruneStepEntries);
    select.BindInt64(2, newestId - retention.MaxEntries);
    select.BindText(3, oldestKept);
    while (select.Step()) due.push_back(select.ColumnInt64(0));
  }
  if (due.empty()) return;
  db::TSqliteStatement rows(db, HistorySql(db, "delete from history.entry_row where entry between ? and ?"), kOwner);
  rows.BindInt64(1, due.front());
  rows.BindInt64(2, due.back());
  rows.RunToEnd();
  db::TSqliteStatement entries(db, HistorySql(db, "delete from history.entry where id between ? and ?"), kOwner);
  entries.BindInt64(1, due.front());
  entries.BindInt64(2, due.back());
  entries.RunToEnd();
}

}  // namespace vintrel::history
