#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vintrel::db {

// What tells one committed state of a database file in rollback-journal mode
// from another: the file (device and inode), its change time, and the
// change counter that SQLite raises in the header at every commit, from any
// process. The counter alone can repeat (a backup copied over the file
// holds an older one, and later commits count up to it again); with the
// change time, that takes every step inside one tick of the kernel's clock.
struct TFileVersion {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t ChangeTimeNanoseconds = 0;
  std::uint32_t ChangeCounter = 0;

  bool operator==(const TFileVersion&) const = default;
};

// The bytes of a database file's header that the version reads.
inline constexpr std::size_t kDatabaseHeaderBytes = 100;

// The change counter of a database header (bytes 24-27, big-endian);
// nothing when the bytes are not a whole header of a database file, or the
// file is in WAL mode (bytes 18-19 are 2), where a commit does not count
// there.
std::optional<std::uint32_t> ChangeCounterOfHeader(std::span<const unsigned char> header) noexcept;

// Device, inode and change time of the file that path names now.
struct TFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t ChangeTimeNanoseconds = 0;
};
// Nothing when the path names no file that can be looked at.
std::optional<TFileStamp> StampOfPath(const std::string& path) noexcept;

inline TFileVersion VersionOf(const TFileStamp& stamp, std::uint32_t changeCounter) {
  return {stamp.Device, stamp.Inode, stamp.ChangeTimeNanoseconds, changeCounter};
}

}  // namespace vintrel::db
