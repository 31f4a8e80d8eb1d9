/*
 * Reserves a unique hidden file through mkstemp. On destruction it removes that file, or only
 * SQLite's side files once Moved was called.
 */
#include "clusterdata/ScratchFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "system/SystemError.h"

namespace vintrel::clusterdata {

TScratchFile::TScratchFile(const std::string& folder, const std::string& name) {
  std::string pattern = (std::filesystem::path(folder) / ("." + name + ".dump-XXXXXX")).string();
  // mkstemp replaces the XXXXXX in pattern in place; the descriptor is closed at once and only the
  // path is kept.
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw system::SystemError("cannot create a file in " + folder);
  ::close(fd);
  path_ = pattern;
}

TScratchFile::~TScratchFile() {
  if (!moved_) ::unlink(path_.c_str());
  for (const char* suffix : {"-wal", "-shm", "-journal"}) ::unlink((path_ + suffix).c_str());
}

}  // namespace vintrel::clusterdata
