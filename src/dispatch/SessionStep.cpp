/*
 * Decides, for each request, which session it runs in and whether it holds that session's lock.
 * Enter either locks the session, queues the request, or answers without a session. A queued
 * request comes back later through Resume, and both paths meet in DecideLocked. Leave releases the
 * lock and picks the cookie.
 */
#include "dispatch/SessionStep.h"

#include <utility>

namespace vintrel::dispatch {

TSessionStep::TSessionStep(sessionstore::TSessionStore& sessions, int sessionTimeoutMinutes,
                           std::size_t maxQueuedPerSession)
    : sessions_(sessions), sessionTimeoutMinutes_(sessionTimeoutMinutes), maxQueuedPerSession_(maxQueuedPerSession) {}

TSessionDecision TSessionStep::Enter(const std::string& sessionId, bool restart, TLockHandedOver whenQueuedTurnComes) {
  // With no cookie, a restart has nothing to end and returns without a session; otherwise a new
  // session is made already locked.
  if (sessionId.empty()) {
    if (restart) return {TSessionOutcome::Restart, nullptr};
    auto session = sessions_.CreateLocked();
    if (!session) return {TSessionOutcome::TooManySessions, nullptr};
    return {TSessionOutcome::NewSession, std::move(session)};
  }
  auto session = sessions_.Find(sessionId);
  if (!session) return restart ? TSessionDecision{TSessionOutcome::Restart, nullptr} : Missing(sessionId);

  // The lambda holds its own shared_ptr, so the session outlives the wait even if the store drops
  // it.
  auto resume = [session, handOver = std::move(whenQueuedTurnComes)] { handOver(session); };
  switch (session->LockOrQueue(std::move(resume), maxQueuedPerSession_)) {
    case web::TIWApplication::TLockResult::Acquired:
      return DecideLocked(std::move(session), restart);
    case web::TIWApplication::TLockResult::Queued:
      return {TSessionOutcome::Queued, nullptr};
    case web::TIWApplication::TLockResult::QueueFull:
      break;
  }
  return {TSessionOutcome::SessionBusy, nullptr};
}

TSessionDecision TSessionStep::Resume(std::shared_ptr<web::TIWApplication> session, bool restart) {
  return DecideLocked(std::move(session), restart);
}

TSessionDecision TSessionStep::DecideLocked(std::shared_ptr<web::TIWApplication> session, bool restart) {
  if (restart) {
    // The session is ended but stays locked and is returned, so Leave both releases it and removes
    // the cookie.
    if (!session->Ended()) sessions_.End(session, false);
    return {TSessionOutcome::Restart, std::move(session)};
  }
  if (session->Ended()) {
    // Ended while this request waited for it (timeout pass or restart).
    Release(*session);
    return Missing(session->SessionId());
  }
  if (sessions_.IsTimedOut(*session)) {
    // Ended now rather than refreshed: the browser is told it expired.
    sessions_.End(session, true);
    // The lock is released here and no session is returned, so Leave does not unlock it a second
    // time.
    Release(*session);
    return {TSessionOutcome::ExpiredSession, nullptr};
  }
  sessions_.Establish(*session, sessionTimeoutMinutes_);
  return {TSessionOutcome::InSession, std::move(session)};
}

TSessionDecision TSessionStep::Missing(const std::string& sessionId) const {
  return {sessions_.WasExpired(sessionId) ? TSessionOutcome::ExpiredSession : TSessionOutcome::InvalidSession,
          nullptr};
}

TCookieAction TSessionStep::Leave(const TSessionDecision& decision, int status, bool failed) noexcept {
  web::TIWApplication* session = decision.Session.get();
  if (session != nullptr) {
    // A session whose first request failed (its data could not be made) is
    // of no use to anybody.
    if (decision.Outcome == TSessionOutcome::NewSession && failed) sessions_.End(decision.Session, false);
    session->LastAccess = sessions_.NowSeconds();
  }
  TCookieAction cookie;
  switch (decision.Outcome) {
    case TSessionOutcome::Restart:
    case TSessionOutcome::InvalidSession:
    case TSessionOutcome::ExpiredSession:
      cookie = TCookieAction::Remove();
      break;
    case TSessionOutcome::NewSession:
    case TSessionOutcome::InSession:
      // No cookie is sent after a failure, a 404 or a 302; a session that ended during the request
      // gets its cookie removed.
      if (failed || status == 404 || status == 302) break;
      cookie = session->Ended() ? TCookieAction::Remove() : TCookieAction::Set(session->SessionId(), session->TrackId());
      break;
    default:
      break;
  }
  // This comes last, after the session's id and track were read, because the next waiter's
  // callback runs inside this call.
  if (session != nullptr) Release(*session);
  return cookie;
}

void TSessionStep::Release(web::TIWApplication& session) noexcept {
  if (auto next = session.Unlock()) next();
}

}  // namespace vintrel::dispatch
