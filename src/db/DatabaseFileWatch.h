#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "db/FileVersion.h"

namespace vintrel::db {

// The version of a database file as a fresh read shows it now, without a
// lock: one stat of the path and one read of the header. Such a read can
// only confirm that a version read inside a transaction
// (TReadTransactionHold) still holds; it can meet a commit half written.
// The watch reads through a descriptor of its own that stays open for the
// life of the process (see Open).
// Thread safety: Current and Replaced from any thread, many at once.
class TDatabaseFileWatch {
 public:
  // A watch of the file that path names now; nullptr when it cannot be
  // opened (missing, unreadable).
  static std::unique_ptr<TDatabaseFileWatch> Open(const std::string& path);

  const std::string& Path() const { return path_; }

  // The version now; nothing when the file is in WAL mode, its header
  // cannot be read whole, or the path names another file than the one
  // watched (replaced by a move or removed: Replaced from then on).
  std::optional<TFileVersion> Current() const noexcept;
  bool Replaced() const noexcept { return replaced_.load(std::memory_order_relaxed); }

 private:
  TDatabaseFileWatch(std::string path, int descriptor, std::uint64_t device, std::uint64_t inode)
      : path_(std::move(path)), descriptor_(descriptor), device_(device), inode_(inode) {}

  const std::string path_;
  const int descriptor_;  // the registry's; never closed
  const std::uint64_t device_;
  const std::uint64_t inode_;
  mutable std::atomic<bool> replaced_{false};
};

}  // namespace vintrel::db
