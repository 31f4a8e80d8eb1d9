#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "dispatch/ReplyCompletion.h"
#include "sessionstore/SessionStore.h"
#include "web/Application.h"

namespace vintrel::dispatch {

// How a request meets its session.
enum class TSessionOutcome {
  AlreadyAnswered,  // answered before the session step (favicon, static files, errors)
  Restart,          // "/$/start": the cookie's session, if any, has been ended
  NewSession,       // no cookie: a new session, locked by this request
  InvalidSession,   // the cookie names no live session
  ExpiredSession,   // the cookie names a session that timed out
  TooManySessions,  // no room for another session (503)
  SessionBusy,      // too many requests already wait for this session (503)
  Queued,           // the session is busy: the request goes on when its turn comes
  InSession,        // the cookie's live session, locked by this request
};

struct TSessionDecision {
  TSessionOutcome Outcome = TSessionOutcome::AlreadyAnswered;
  // Held (locked) by the request for Restart, NewSession and InSession.
  std::shared_ptr<web::TIWApplication> Session;
};

// The session step: finds or creates the request's session, takes its lock
// (or queues the request on it), checks that it is still live, and when the
// request ends releases it and says which cookie the reply carries.
// Thread safety: any thread; the store and the sessions' own locks guard the
// state.
class TSessionStep {
 public:
  // Called, on the thread that hands the lock over, once a queued request's
  // turn has come; the session's lock is then the request's.
  using TLockHandedOver = std::function<void(std::shared_ptr<web::TIWApplication>)>;

  TSessionStep(sessionstore::TSessionStore& sessions, int sessionTimeoutMinutes, std::size_t maxQueuedPerSession);

  // The decision for a request whose cookie names `sessionId` ("" for none).
  // A Queued request gets its decision later from Resume.
  TSessionDecision Enter(const std::string& sessionId, bool restart, TLockHandedOver whenQueuedTurnComes);
  // The decision for a queued request whose session's lock it now holds.
  TSessionDecision Resume(std::shared_ptr<web::TIWApplication> session, bool restart);

  // Ends the request's hold on its session: the last access becomes now, a
  // new session whose request failed is ended, the lock passes on. Returns
  // the cookie for a reply of `status` (none after an error reply).
  TCookieAction Leave(const TSessionDecision& decision, int status, bool failed) noexcept;
  // Gives the lock back without running the request (the server stops).
  static void Release(web::TIWApplication& session) noexcept;

 private:
  TSessionDecision DecideLocked(std::shared_ptr<web::TIWApplication> session, bool restart);
  TSessionDecision Missing(const std::string& sessionId) const;

  sessionstore::TSessionStore& sessions_;
  int sessionTimeoutMinutes_;
  std::size_t maxQueuedPerSession_;
};

}  // namespace vintrel::dispatch
