#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <unordered_map>

namespace vintrel::staticfiles {

// Web-root files kept in memory by the thread that served them. A copy is
// used only while the file's status (device, inode, size, change and
// modification times to the nanosecond) is still what it was when the copy
// was read, so each use costs one stat instead of open, fstat, read and
// close, and a file that changes is read again at once.
// Thread safety: one cache per thread (ForThisThread); no locks.
class TFileCache {
 public:
  // Files larger than this are read each time.
  static constexpr std::size_t kMaxFileBytes = 256 * 1024;
  // The thread's copies together; past it the cache starts afresh.
  static constexpr std::size_t kMaxTotalBytes = 8 * 1024 * 1024;

  // A kept file: its bytes and its modification time as an HTTP date
  // (formatting it costs more than the rest of the file's head).
  struct TKeptFile {
    std::string Content;
    std::string LastModified;
  };

  static TFileCache& ForThisThread();

  // The kept copy of `path` when it belongs to the file `info` describes,
  // else nullptr.
  const TKeptFile* Find(const std::string& path, const struct stat& info) const;
  // Keeps `content`, read from the file `info` describes, unless the file
  // changed in the last second or two (see ChangedJustNow).
  void Keep(const std::string& path, const struct stat& info, const std::string& content);

 private:
  struct TEntry {
    struct stat info;
    TKeptFile file;
  };

  std::unordered_map<std::string, TEntry> entries_;
  std::size_t totalBytes_ = 0;
};

}  // namespace vintrel::staticfiles
