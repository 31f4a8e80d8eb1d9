/*
 * Parses the fixed header of a SQLite database file for its change counter and stats a path for
 * the identity and change time of the file it names.
 */
#include "db/FileVersion.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

namespace vintrel::db {

namespace {

// The explicit length keeps the trailing NUL, so all 16 bytes are compared.
constexpr std::string_view kHeaderMagic{"SQLite format 3\0", 16};
constexpr std::size_t kWriteVersionByte = 18;
constexpr std::size_t kReadVersionByte = 19;
constexpr unsigned char kWalVersion = 2;
constexpr std::size_t kChangeCounterByte = 24;

}  // namespace

std::optional<std::uint32_t> ChangeCounterOfHeader(std::span<const unsigned char> header) noexcept {
  if (header.size() < kDatabaseHeaderBytes) return std::nullopt;
  if (!std::equal(kHeaderMagic.begin(), kHeaderMagic.end(), header.begin(),
                  [](char expected, unsigned char byte) { return static_cast<unsigned char>(expected) == byte; })) {
    return std::nullopt;
  }
  // A version byte of 2 marks WAL mode, whose commits can leave the header counter unchanged, so
  // no counter is given.
  if (header[kWriteVersionByte] == kWalVersion || header[kReadVersionByte] == kWalVersion) return std::nullopt;
  std::uint32_t counter = 0;
  // Four bytes read big-endian: 00 00 01 02 gives 258.
  for (std::size_t i = 0; i < 4; ++i) counter = (counter << 8) | header[kChangeCounterByte + i];
  return counter;
}

std::optional<TFileStamp> StampOfPath(const std::string& path) noexcept {
  struct stat status {};
  // A directory or other non-regular file yields nothing, just like a missing path.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // The change time in nanoseconds: 5 seconds and 7 nanoseconds give 5000000007.
  return TFileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                    static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

}  // namespace vintrel::db
