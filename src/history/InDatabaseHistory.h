#pragma once

#include <string>
#include <vector>

#include "db/SqliteDb.h"
#include "history/ChangeRecorder.h"

namespace vintrel::history {

// The history of a database that runs elsewhere (the cluster's), which can
// attach no second file: its tables live in that database under the
// server's own prefix (kOwnPrefix), and the rows a change touches are
// captured there by triggers, since SQLite's pre-update hook runs in the
// process that runs SQLite, not in the one that serves the request. Each
// table of the documents gets three triggers that copy a changed row's old
// and new values into the capture tables while a change has capture on;
// the recorder reads them back inside the same transaction, writes its
// entry and clears them, so a change, its images and its entry commit
// together or not at all. Schema in docs/history.md.

// Every schema object whose name starts with this is the server's own.
inline constexpr char kOwnPrefix[] = "_vintrel_";

// Creates the history and capture tables and the triggers of every table
// that lacks them, in one transaction, unless all are there (one question).
// Outside a transaction only.
void EnsureInDatabaseHistory(db::TSqliteDb db);

// The schema version of the history tables (0 when they are not there).
int InDatabaseHistoryVersion(db::TSqliteDb db);

// Inside a change's write transaction: from now on the triggers capture.
void StartCapture(db::TSqliteDb db);

// Inside the same transaction: the rows captured since StartCapture, in
// the order SQLite changed them, values by position; capture is off and
// the capture tables are empty again afterwards.
std::vector<TRowChange> TakeCapturedRows(db::TSqliteDb db);

}  // namespace vintrel::history
