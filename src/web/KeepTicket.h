#pragma once

#include <cstdint>
#include <string>

namespace vintrel::web {

// The version of the data a reply was built from: the database file's
// device, inode, change time and change counter, as the data layer reads
// them inside the read's transaction.
struct TDataVersion {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t ChangeTimeNanoseconds = 0;
  std::uint32_t ChangeCounter = 0;

  bool operator==(const TDataVersion&) const = default;
};

// What a read action gives its reply so that the server may keep it
// (TKeptReplies): the database file it read, the key of the document's
// fields, and the version of the data it saw.
struct TKeepTicket {
  std::string DatabasePath;
  std::string Key;
  TDataVersion Version;
};

}  // namespace vintrel::web
