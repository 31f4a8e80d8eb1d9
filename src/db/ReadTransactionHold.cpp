#include "db/ReadTransactionHold.h"

#include <sqlite3.h>

#include <array>

#include "db/FDConnection.h"

namespace vintrel::db {

namespace {

// One row, always, from the schema's own table: stepping it takes the
// shared lock and reads nothing of the user's tables.
constexpr char kPinStatement[] = "SELECT count(*) FROM sqlite_schema";

// The header through SQLite's own handle of the file, so no descriptor of
// ours is opened (closing one would drop this process's locks on the file).
std::optional<std::uint32_t> ChangeCounterThroughSqlite(sqlite3* db) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr) {
    return std::nullopt;
  }
  std::array<unsigned char, kDatabaseHeaderBytes> header{};
  if (file->pMethods->xRead(file, header.data(), static_cast<int>(header.size()), 0) != SQLITE_OK) return std::nullopt;
  return ChangeCounterOfHeader(header);
}

}  // namespace

TReadTransactionHold::TReadTransactionHold(TFDConnection& connection) noexcept {
  try {
    const TSqliteDb db = connection.Db();
    if (db.IsRemote() || db.InTransaction()) return;
    pin_.emplace(db, kPinStatement, connection.Name(), &connection.Statements());
    if (!pin_->Step()) {
      pin_.reset();
      return;
    }
    const std::optional<std::string> path = db.FileName("main");
    if (!path || path->empty()) {
      pin_.reset();
      return;
    }
    const std::optional<std::uint32_t> counter = ChangeCounterThroughSqlite(db.Handle());
    const std::optional<TFileStamp> stamp = StampOfPath(*path);
    // Looked at after the stamp: the path still names the file SQLite reads.
    if (!counter || !stamp || db.FileHasMoved("main")) {
      pin_.reset();
      return;
    }
    version_ = VersionOf(*stamp, *counter);
  } catch (...) {
    // A busy database, a failed open: the read runs without a hold and
    // meets the same error itself.
    pin_.reset();
    version_.reset();
  }
}

}  // namespace vintrel::db
