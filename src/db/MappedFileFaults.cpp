#include "db/MappedFileFaults.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace vintrel::db {

namespace {

std::atomic<std::uint64_t> faults{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the signal handler counts without a lock");

struct sigaction previousAction {};
std::uintptr_t pageSize = 4096;  // the system's, read before the handler is installed

// Everything below runs inside the signal handler: no allocation, no
// locks, no library call that may take one. System calls go through
// syscall() so that no sanitizer's wrapper runs inside the handler.

// Reads /proc/self/maps one character at a time through a small buffer.
class TMapsReader {
 public:
  TMapsReader() : fd_(static_cast<int>(::syscall(SYS_openat, AT_FDCWD, "/proc/self/maps", O_RDONLY | O_CLOEXEC))) {}
  ~TMapsReader() {
    if (fd_ >= 0) ::syscall(SYS_close, fd_);
  }
  TMapsReader(const TMapsReader&) = delete;
  TMapsReader& operator=(const TMapsReader&) = delete;

  bool IsOpen() const { return fd_ >= 0; }

  // The next character, or -1 at the end or on an error.
  int Next() {
    if (position_ == length_) {
      long got = 0;
      do {
        got = ::syscall(SYS_read, fd_, buffer_, sizeof buffer_);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return -1;
      length_ = static_cast<std::size_t>(got);
      position_ = 0;
    }
    return static_cast<unsigned char>(buffer_[position_++]);
  }

  // A number in the given base up to the first other character, which is
  // returned in `after`.
  std::uintptr_t Number(unsigned base, int& after) {
    std::uintptr_t value = 0;
    for (int c = Next();; c = Next()) {
      unsigned digit = base;
      if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
      if (digit >= base) {
        after = c;
        return value;
      }
      value = value * base + digit;
    }
  }

  // Skips to the first character after the next occurrence of `stop`;
  // false at the end.
  bool SkipPast(int stop) {
    for (int c = Next(); c != -1; c = Next()) {
      if (c == stop) return true;
    }
    return false;
  }

 private:
  int fd_;
  char buffer_[1024];
  std::size_t length_ = 0;
  std::size_t position_ = 0;
};

struct TMapping {
  std::uintptr_t Begin = 0;
  std::uintptr_t End = 0;
  bool SharedReadOnlyFile = false;
};

// The mapping that holds `address`, from lines such as
// "7f12a000-7f12c000 r--s 00000000 08:01 1234 /srv/DataBase/Mydata.db3".
bool FindMapping(std::uintptr_t address, TMapping& found) {
  TMapsReader maps;
  if (!maps.IsOpen()) return false;
  for (;;) {
    int after = 0;
    const std::uintptr_t begin = maps.Number(16, after);
    if (after != '-') return false;
    const std::uintptr_t end = maps.Number(16, after);
    if (after != ' ') return false;
    if (address < begin || address >= end) {
      if (!maps.SkipPast('\n')) return false;
      continue;
    }
    char permissions[4] = {};
    for (char& p : permissions) p = static_cast<char>(maps.Next());
    if (maps.Next() != ' ' || !maps.SkipPast(' ') || !maps.SkipPast(' ')) return false;  // offset, device
    const std::uintptr_t inode = maps.Number(10, after);
    found.Begin = begin;
    found.End = end;
    found.SharedReadOnlyFile = permissions[0] == 'r' && permissions[1] == '-' && permissions[3] == 's' && inode != 0;
    return true;
  }
}

// Replaces the file map's pages from the one holding `address` to the
// map's end with zeros; false when the address is in no such map.
bool ZeroRestOfFileMap(std::uintptr_t address) {
  TMapping mapping;
  if (!FindMapping(address, mapping) || !mapping.SharedReadOnlyFile) return false;
  const std::uintptr_t from = address & ~(pageSize - 1);
  const long mapped = ::syscall(SYS_mmap, from, mapping.End - from, PROT_READ,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return mapped == static_cast<long>(from);
}

// Hands the signal on as if this handler were not there.
void PassOn(int signal, siginfo_t* info, void* context) {
  if ((previousAction.sa_flags & SA_SIGINFO) != 0 && previousAction.sa_sigaction != nullptr) {
    previousAction.sa_sigaction(signal, info, context);
    return;
  }
  if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
    previousAction.sa_handler(signal);
    return;
  }
  // The default action: pending until the handler returns, then it ends
  // the process (a fault would also recur at the same instruction).
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  ::sigaction(signal, &defaultAction, nullptr);
  ::raise(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  if (info != nullptr && info->si_code == BUS_ADRERR &&
      ZeroRestOfFileMap(reinterpret_cast<std::uintptr_t>(info->si_addr))) {
    faults.fetch_add(1, std::memory_order_relaxed);
  } else {
    PassOn(signal, info, context);
  }
  errno = savedErrno;
}

}  // namespace

void CatchMappedFileFaults() {
  static const bool installed = [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // The handler before ours is read first, so a fault right after ours
    // is in place finds it.
    ::sigaction(SIGBUS, nullptr, &previousAction);
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return ::sigaction(SIGBUS, &action, nullptr) == 0;
  }();
  (void)installed;
}

std::uint64_t MappedFileFaults() noexcept { return faults.load(std::memory_order_relaxed); }

}  // namespace vintrel::db
