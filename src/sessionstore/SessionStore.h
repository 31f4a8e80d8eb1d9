#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "web/Application.h"
#include "web/Clock.h"

namespace vintrel::sessionstore {

// The live sessions by id, the new ones among them in the order they were
// made, and the ids of sessions recently ended by timeout.
// Thread safety: every method may be called from any thread. One store lock
// is held only to look up, enter or remove; a session's own lock
// (TIWApplication) is never waited for while the store lock is held (making
// room only tries it).
class TSessionStore {
 public:
  TSessionStore(web::TClock clock, std::size_t maxSessions);
  ~TSessionStore();
  TSessionStore(const TSessionStore&) = delete;
  TSessionStore& operator=(const TSessionStore&) = delete;

  std::int64_t NowSeconds() const { return web::WholeSeconds(clock_()); }

  std::shared_ptr<web::TIWApplication> Find(const std::string& sessionId) const;

  // Enters a new session with a fresh id, timeout kNewSessionTimeoutMinutes and last access
  // now, already locked for the caller. When the store is full, the oldest
  // new session that no request holds is ended to make room (a flood of
  // first requests must not lock out the next visitor), its data freed
  // bound to the calling thread; nullptr when every live session is
  // established or in use.
  std::shared_ptr<web::TIWApplication> CreateLocked();

  // The session, whose lock the caller holds, has had its second request:
  // a new one gets the timeout given and is no longer one that may be ended
  // to make room; an established one is left as it is.
  void Establish(web::TIWApplication& session, int timeoutMinutes);

  // Removes a session whose lock the caller holds and frees its data bound
  // to the calling thread. A session ended by timeout is remembered as
  // expired.
  void End(const std::shared_ptr<web::TIWApplication>& session, bool rememberAsExpired);

  // True when the session's last access lies its timeout or more in the past.
  bool IsTimedOut(const web::TIWApplication& session) const;

  // True when the id belongs to a session ended by timeout not long ago.
  bool WasExpired(const std::string& sessionId) const;

  // One pass of the timeout thread: ends every timed-out session whose lock
  // is free at once. Returns how many it ended.
  std::size_t EndTimedOutSessions();

  // Ends every session, whatever its lock (server shutdown, after every
  // request thread has stopped).
  void EndAll();

  std::size_t Count() const { return count_.load(); }
  // Live sessions that have not had their second request yet.
  std::size_t NewCount() const;
  // Sessions ended by EndTimedOutSessions since the store was made.
  std::uint64_t TimedOutCount() const { return timedOut_.load(std::memory_order_relaxed); }

 private:
  using TNewSessions = std::list<std::shared_ptr<web::TIWApplication>>;

  // A new session's timeout, until Establish gives it the server's.
  static constexpr int kNewSessionTimeoutMinutes = 1;

  void RememberExpired(const std::string& sessionId);
  void ForgetOldExpired(std::int64_t now);
  // Under the store lock: removes a session from the live ones.
  void RemoveLive(const std::shared_ptr<web::TIWApplication>& session);
  // Under the store lock: takes the oldest new session whose lock is free,
  // removed and marked ended with its lock held, or nullptr.
  std::shared_ptr<web::TIWApplication> TakeOldestIdleNewSession();

  web::TClock clock_;
  std::size_t maxSessions_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<web::TIWApplication>> sessions_;
  TNewSessions newSessions_;  // oldest first
  std::unordered_map<const web::TIWApplication*, TNewSessions::iterator> newIndex_;
  std::deque<std::pair<std::string, std::int64_t>> expiredOrder_;  // oldest first
  std::unordered_set<std::string> expiredIds_;
  std::atomic<std::size_t> count_{0};
  std::atomic<std::uint64_t> timedOut_{0};
};

}  // namespace vintrel::sessionstore
