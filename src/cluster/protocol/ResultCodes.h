#pragma once

namespace vintrel::cluster::protocol {

// SQLite's result codes that the client gives or reads itself (sqlite3.h is
// not included: the client is a network peer, not a SQLite user), and the
// two extended I/O error codes the engine adds for a lost leader.
inline constexpr int kSqliteError = 1;
inline constexpr int kSqliteBusy = 5;
inline constexpr int kSqliteIoErr = 10;
inline constexpr int kSqliteTooBig = 18;
inline constexpr int kSqliteMisuse = 21;
inline constexpr int kSqliteRange = 25;
inline constexpr int kSqliteIoErrNotLeader = kSqliteIoErr | (40 << 8);
inline constexpr int kSqliteIoErrLeadershipLost = kSqliteIoErr | (41 << 8);

// The primary code of an extended one: SQLITE_BUSY_SNAPSHOT (517) is busy.
constexpr int PrimaryCode(int code) { return code & 0xFF; }

}  // namespace vintrel::cluster::protocol
