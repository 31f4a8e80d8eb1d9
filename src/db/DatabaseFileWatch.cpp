#include "db/DatabaseFileWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <map>
#include <vector>
#include <mutex>
#include <utility>

namespace vintrel::db {

namespace {

// The descriptors the watches read through, one per file (device and
// inode), open until the process ends. Closing any descriptor of a file
// drops every POSIX lock this process holds on it, SQLite's own included
// (a session's shared lock in the middle of a read, a writer's in the
// middle of a commit): so none is ever closed, and a file watched again
// (each server of a test program makes its watch) reuses its descriptor.
class TDescriptorRegistry {
 public:
  // The descriptor of the file that path names, opened when it is new;
  // -1 when the file cannot be opened.
  int DescriptorOf(const std::string& path, std::uint64_t& device, std::uint64_t& inode) {
    const std::optional<TFileStamp> stamp = StampOfPath(path);
    if (!stamp) return -1;
    const std::lock_guard lock(mutex_);
    if (const auto known = descriptors_.find({stamp->Device, stamp->Inode}); known != descriptors_.end()) {
      device = stamp->Device;
      inode = stamp->Inode;
      return known->second;
    }
    int descriptor = -1;
    do {
      descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return -1;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
      // Kept anyway: closing it is what must never happen.
      strays_.push_back(descriptor);
      return -1;
    }
    device = static_cast<std::uint64_t>(status.st_dev);
    inode = static_cast<std::uint64_t>(status.st_ino);
    // The path may name another file by now; the descriptor is that file's.
    const auto [entry, added] = descriptors_.try_emplace({device, inode}, descriptor);
    if (!added) strays_.push_back(descriptor);
    return entry->second;
  }

 private:
  std::mutex mutex_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, int> descriptors_;
  std::vector<int> strays_;
};

TDescriptorRegistry& Registry() {
  // Never destroyed, like the descriptors it holds.
  static auto* registry = new TDescriptorRegistry;
  return *registry;
}

}  // namespace

std::unique_ptr<TDatabaseFileWatch> TDatabaseFileWatch::Open(const std::string& path) {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  const int descriptor = Registry().DescriptorOf(path, device, inode);
  if (descriptor < 0) return nullptr;
  return std::unique_ptr<TDatabaseFileWatch>(new TDatabaseFileWatch(path, descriptor, device, inode));
}

std::optional<TFileVersion> TDatabaseFileWatch::Current() const noexcept {
  const std::optional<TFileStamp> stamp = StampOfPath(path_);
  if (!stamp || stamp->Device != device_ || stamp->Inode != inode_) {
    replaced_.store(true, std::memory_order_relaxed);
    return std::nullopt;
  }
  std::array<unsigned char, kDatabaseHeaderBytes> header{};
  const ssize_t read = ::pread(descriptor_, header.data(), header.size(), 0);
  if (read != static_cast<ssize_t>(header.size())) return std::nullopt;
  const std::optional<std::uint32_t> counter = ChangeCounterOfHeader(header);
  if (!counter) return std::nullopt;
  return VersionOf(*stamp, *counter);
}

}  // namespace vintrel::db
