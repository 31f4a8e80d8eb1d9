/*
 * Throttles failed sign-ins for each (user name, address) pair, kept in a list ordered by most
 * recent use with a hash index from key to list node. WaitLeft, RecordFailure and RecordSuccess
 * each build the key first and then take the mutex. Under that lock, Forget trims an entry's old
 * failures and reports when the entry can be dropped. RecordFailure moves or inserts its entry at
 * the front, evicting from the back beyond MaxEntries, and may start or double a wait. Its log
 * line is written after the lock is released.
 */
#include "handlers/SignInBrake.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "system/Sodium.h"

namespace vintrel::handlers {

namespace {

// The user name as it may appear in a log line: control characters and the
// quote escaped, and cut short, so a crafted name cannot forge log lines.
std::string LoggableName(std::string_view userName) {
  // Bytes 0x80 and above pass through unchanged, so UTF-8 names stay readable.
  constexpr std::size_t kMaxShown = 100;
  std::string shown;
  for (char c : userName.substr(0, kMaxShown)) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xf];
    } else {
      shown += c;
    }
  }
  if (userName.size() > kMaxShown) shown += "...";
  return shown;
}

std::chrono::seconds CeilSeconds(std::chrono::system_clock::duration left) {
  return std::chrono::ceil<std::chrono::seconds>(left);
}

}  // namespace

TSignInBrake::TSignInBrake(web::TClock clock, TLog log, TSignInBrakeLimits limits)
    : clock_(std::move(clock)), log_(std::move(log)), limits_(limits) {}

// The key is the address, a newline, then a 16-byte generic hash of the name. Any name length
// costs the same memory, and the key holds raw bytes rather than text.
std::string TSignInBrake::KeyOf(std::string_view userName, std::string_view address) {
  system::EnsureSodiumReady();
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(userName.data()), userName.size(),
                     nullptr, 0);
  std::string key(address);
  key += '\n';
  key.append(reinterpret_cast<const char*>(digest), sizeof digest);
  return key;
}

bool TSignInBrake::Forget(TEntry& entry, TTime now) const {
  // Failures are oldest first, so the ones before the first failure inside the window form a
  // prefix erased at once. For example, with now at 1000 s and a 900 s window, windowStart is 100,
  // so a failure at 50 goes and one at 200 stays.
  const TTime windowStart = now - limits_.FailureWindow;
  const auto firstKept = std::find_if(entry.failures.begin(), entry.failures.end(),
                                      [windowStart](TTime failure) { return failure >= windowStart; });
  entry.failures.erase(entry.failures.begin(), firstKept);
  // A wait is remembered while it runs and for a whole window after it: a
  // guess right after a long wait must not start the count over.
  return entry.failures.empty() && now >= entry.waitUntil + limits_.FailureWindow;
}

std::chrono::seconds TSignInBrake::WaitLeft(std::string_view userName, std::string_view address) {
  const std::string key = KeyOf(userName, address);
  const TTime now = clock_();
  std::lock_guard guard(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return std::chrono::seconds{0};
  TEntry& entry = *found->second;
  // A forgettable entry is removed even on a read, so asking also frees memory.
  if (Forget(entry, now)) {
    entries_.erase(found->second);
    index_.erase(found);
    return std::chrono::seconds{0};
  }
  // Rounded up: 500 ms left reports 1 s, so a running wait never reads as zero.
  if (now < entry.waitUntil) return CeilSeconds(entry.waitUntil - now);
  return std::chrono::seconds{0};
}

void TSignInBrake::RecordFailure(std::string_view userName, std::string_view address) {
  std::string key = KeyOf(userName, address);
  const TTime now = clock_();
  std::chrono::seconds startedWait{0};
  std::size_t failureCount = 0;
  {
    std::lock_guard guard(mutex_);
    auto found = index_.find(key);
    if (found == index_.end()) {
      entries_.push_front(TEntry{key, {}, {}, std::chrono::seconds{0}});
      found = index_.emplace(std::move(key), entries_.begin()).first;
      // The back of the list is the least recently used pair, so a flood of new pairs pushes out
      // the oldest.
      if (entries_.size() > limits_.MaxEntries) {
        index_.erase(entries_.back().key);
        entries_.pop_back();
      }
    } else {
      // splice relinks the node without copying it, so the iterator stored in index_ stays valid.
      entries_.splice(entries_.begin(), entries_, found->second);
    }
    TEntry& entry = entries_.front();
    // An entry with nothing left to remember starts over. Clearing lastWait makes its next brake
    // begin at FirstWait instead of doubling.
    if (Forget(entry, now)) entry.lastWait = std::chrono::seconds{0};
    entry.failures.push_back(now);
    // Only the newest FailuresBeforeBrake failures are kept: with 10, the 11th push drops the
    // oldest, so the vector stays bounded.
    if (entry.failures.size() > limits_.FailuresBeforeBrake) entry.failures.erase(entry.failures.begin());
    failureCount = entry.failures.size();
    // A check that began before the wait started does not lengthen it.
    if (now < entry.waitUntil) return;
    // After any earlier wait, each failure outside a wait doubles it. With the defaults this gives
    // 60, 120, 240, 480, then 900 s, the cap.
    if (entry.lastWait.count() > 0) {
      startedWait = std::min(entry.lastWait * 2, limits_.MaxWait);
    } else if (failureCount >= limits_.FailuresBeforeBrake) {
      startedWait = std::min(limits_.FirstWait, limits_.MaxWait);
    } else {
      return;
    }
    entry.lastWait = startedWait;
    entry.waitUntil = now + startedWait;
  }
  // The log call runs after the lock is released, so it does not hold up other callers of the
  // brake.
  if (log_) {
    log_("Sign-in brake: " + std::to_string(failureCount) + " failed sign-ins for user \"" + LoggableName(userName) +
         "\" from " + std::string(address) + "; next check in " + std::to_string(startedWait.count()) + " s");
  }
}

void TSignInBrake::RecordSuccess(std::string_view userName, std::string_view address) {
  const std::string key = KeyOf(userName, address);
  std::lock_guard guard(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return;
  entries_.erase(found->second);
  index_.erase(found);
}

std::size_t TSignInBrake::EntryCount() const {
  std::lock_guard guard(mutex_);
  return entries_.size();
}

}  // namespace vintrel::handlers
