#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/Clock.h"

namespace vintrel::handlers {

// The limits of the brake on password guessing.
struct TSignInBrakeLimits {
  // This many failed checks for one user name from one address within the
  // window start the brake.
  std::size_t FailuresBeforeBrake = 10;
  std::chrono::seconds FailureWindow{15 * 60};
  // The first wait; each failed check after a wait doubles it, up to the
  // cap. A wait is remembered for a whole window after it ends, so a guess
  // in that time starts the next, longer wait at once.
  std::chrono::seconds FirstWait{60};
  std::chrono::seconds MaxWait{15 * 60};
  // Pairs remembered at once; beyond it the least recently used goes first,
  // so a flood of made-up names costs bounded memory.
  std::size_t MaxEntries = 10000;
};

// Counts failed sign-ins per (user name, client address) in memory and says
// how long a pair must wait before its next check. The user name is kept
// only as a hash, so long names cost no memory.
// Thread safety: every method may be called from any thread at once.
class TSignInBrake {
 public:
  using TLog = std::function<void(const std::string&)>;

  // log gets one line whenever a wait starts (user name and address).
  TSignInBrake(web::TClock clock, TLog log, TSignInBrakeLimits limits = {});

  // The time the pair must still wait before a check, zero when it may be
  // checked now.
  std::chrono::seconds WaitLeft(std::string_view userName, std::string_view address);
  void RecordFailure(std::string_view userName, std::string_view address);
  // A correct sign-in forgets the pair's failures.
  void RecordSuccess(std::string_view userName, std::string_view address);

  std::size_t EntryCount() const;

 private:
  using TTime = std::chrono::system_clock::time_point;
  struct TEntry {
    std::string key;
    std::vector<TTime> failures;  // within the window, oldest first
    TTime waitUntil{};
    std::chrono::seconds lastWait{0};  // zero until a first wait has started
  };
  using TList = std::list<TEntry>;

  static std::string KeyOf(std::string_view userName, std::string_view address);
  // Drops failures outside the window; true when nothing is left to
  // remember (no failure in the window, no wait running or ended within it).
  bool Forget(TEntry& entry, TTime now) const;

  web::TClock clock_;
  TLog log_;
  TSignInBrakeLimits limits_;
  mutable std::mutex mutex_;
  TList entries_;  // most recently used first
  std::unordered_map<std::string, TList::iterator> index_;
};

}  // namespace vintrel::handlers
