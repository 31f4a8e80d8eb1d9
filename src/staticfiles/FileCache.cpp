#include "staticfiles/FileCache.h"

#include <time.h>

#include "staticfiles/HttpDate.h"

namespace vintrel::staticfiles {

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// File times advance in ticks of the kernel's coarse clock: a file written
// twice within one tick keeps its times. A file changed in the last moments
// is therefore not kept; any later change moves its change time past the
// kept one.
bool ChangedJustNow(const struct stat& info) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return info.st_ctim.tv_sec >= now.tv_sec - 1;
}

}  // namespace

TFileCache& TFileCache::ForThisThread() {
  thread_local TFileCache cache;
  return cache;
}

const TFileCache::TKeptFile* TFileCache::Find(const std::string& path, const struct stat& info) const {
  const auto found = entries_.find(path);
  if (found == entries_.end() || !SameFile(found->second.info, info)) return nullptr;
  return &found->second.file;
}

void TFileCache::Keep(const std::string& path, const struct stat& info, const std::string& content) {
  if (content.size() > kMaxFileBytes || static_cast<std::size_t>(info.st_size) != content.size()) return;
  if (ChangedJustNow(info)) return;
  if (const auto found = entries_.find(path); found != entries_.end()) {
    totalBytes_ -= found->second.file.Content.size();
    entries_.erase(found);
  }
  if (totalBytes_ + content.size() > kMaxTotalBytes) {
    entries_.clear();
    totalBytes_ = 0;
  }
  entries_.emplace(path, TEntry{info, TKeptFile{content, FormatHttpDate(info.st_mtime)}});
  totalBytes_ += content.size();
}

}  // namespace vintrel::staticfiles
