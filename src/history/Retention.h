#pragma once

#include <chrono>
#include <cstdint>

#include "db/SqliteDb.h"

namespace vintrel::history {

// How long entries are kept: at most Days days and at most MaxEntries
// entries, whichever removes more.
struct TRetention {
  static constexpr int kDefaultDays = 90;
  static constexpr std::int64_t kDefaultMaxEntries = 100000;
  int Days = kDefaultDays;
  std::int64_t MaxEntries = kDefaultMaxEntries;
};

// At most this many of the oldest entries go with one change, so that no
// request pays for a large prune; a backlog shrinks with every change.
inline constexpr int kPruneStepEntries = 20;

// The retention of VINTREL_HISTORY_DAYS and VINTREL_HISTORY_MAX_ENTRIES
// (positive whole numbers; an empty or unset variable keeps the default).
// Fails with std::invalid_argument naming the variable on any other value.
TRetention RetentionFromEnvironment();

// The process's retention, read from the environment on first use.
// Thread safety: any thread.
const TRetention& ProcessRetention();

// Removes up to kPruneStepEntries of the oldest entries that are older than
// the retention's days before now or
// beyond its count below newestId. Inside the change's transaction.
void PruneStep(db::TSqliteDb db, const TRetention& retention, std::int64_t newestId,
               std::chrono::system_clock::time_point now);

}  // namespace vintrel::history
