#include "sessionstore/SessionStore.h"

#include "web/Limits.h"
#include "web/SessionBinding.h"
#include "sessionstore/SessionId.h"

namespace vintrel::sessionstore {

namespace {

void FreeBound(web::TIWApplication& session) {
  // The data module may reach its session while it is freed.
  web::TSessionBinding binding(&session);
  session.FreeData();
}

}  // namespace

TSessionStore::TSessionStore(web::TClock clock, std::size_t maxSessions)
    : clock_(std::move(clock)), maxSessions_(maxSessions) {}

TSessionStore::~TSessionStore() { EndAll(); }

std::shared_ptr<web::TIWApplication> TSessionStore::Find(const std::string& sessionId) const {
  std::lock_guard guard(mutex_);
  const auto found = sessions_.find(sessionId);
  return found == sessions_.end() ? nullptr : found->second;
}

std::shared_ptr<web::TIWApplication> TSessionStore::CreateLocked() {
  std::shared_ptr<web::TIWApplication> session;
  std::shared_ptr<web::TIWApplication> madeRoom;
  {
    std::lock_guard guard(mutex_);
    if (sessions_.size() >= maxSessions_) {
      madeRoom = TakeOldestIdleNewSession();
      if (!madeRoom) return nullptr;
    }
    std::string id = NewSessionId();
    // Unique among live sessions (and not one a browser was just told expired).
    while (sessions_.contains(id) || expiredIds_.contains(id)) id = NewSessionId();
    session = std::make_shared<web::TIWApplication>(id);
    session->TryLock();
    session->TimeoutMinutes = kNewSessionTimeoutMinutes;
    session->LastAccess = NowSeconds();
    sessions_.emplace(std::move(id), session);
    newSessions_.push_back(session);
    newIndex_.emplace(session.get(), std::prev(newSessions_.end()));
    count_ = sessions_.size();
  }
  if (madeRoom) {
    FreeBound(*madeRoom);
    // A request that found it meanwhile was queued on it; it sees Ended.
    if (auto next = madeRoom->Unlock()) next();
  }
  return session;
}

std::shared_ptr<web::TIWApplication> TSessionStore::TakeOldestIdleNewSession() {
  for (const auto& candidate : newSessions_) {
    // A session that a request holds is in use (its first request may still
    // run, or its second has begun): never ended here.
    if (!candidate->TryLock()) continue;
    std::shared_ptr<web::TIWApplication> taken = candidate;
    RemoveLive(taken);
    taken->MarkEnded();
    return taken;
  }
  return nullptr;
}

void TSessionStore::Establish(web::TIWApplication& session, int timeoutMinutes) {
  // Only the holder of the session's lock changes its timeout, so the common
  // case, an established session, needs no store lock.
  if (session.TimeoutMinutes != kNewSessionTimeoutMinutes) return;
  session.TimeoutMinutes = timeoutMinutes;
  std::lock_guard guard(mutex_);
  const auto found = newIndex_.find(&session);
  if (found == newIndex_.end()) return;
  newSessions_.erase(found->second);
  newIndex_.erase(found);
}

void TSessionStore::RemoveLive(const std::shared_ptr<web::TIWApplication>& session) {
  const auto found = sessions_.find(session->SessionId());
  if (found != sessions_.end() && found->second == session) sessions_.erase(found);
  if (const auto isNew = newIndex_.find(session.get()); isNew != newIndex_.end()) {
    newSessions_.erase(isNew->second);
    newIndex_.erase(isNew);
  }
  count_ = sessions_.size();
}

void TSessionStore::End(const std::shared_ptr<web::TIWApplication>& session, bool rememberAsExpired) {
  {
    std::lock_guard guard(mutex_);
    RemoveLive(session);
    if (rememberAsExpired) RememberExpired(session->SessionId());
  }
  session->MarkEnded();
  FreeBound(*session);
}

bool TSessionStore::IsTimedOut(const web::TIWApplication& session) const {
  return NowSeconds() - session.LastAccess >= std::int64_t{session.TimeoutMinutes} * 60;
}

bool TSessionStore::WasExpired(const std::string& sessionId) const {
  std::lock_guard guard(mutex_);
  return expiredIds_.contains(sessionId);
}

void TSessionStore::RememberExpired(const std::string& sessionId) {
  const std::int64_t now = NowSeconds();
  ForgetOldExpired(now);
  if (expiredOrder_.size() >= web::kMaxRememberedExpiredIds) {
    expiredIds_.erase(expiredOrder_.front().first);
    expiredOrder_.pop_front();
  }
  if (expiredIds_.insert(sessionId).second) expiredOrder_.emplace_back(sessionId, now);
}

void TSessionStore::ForgetOldExpired(std::int64_t now) {
  while (!expiredOrder_.empty() && now - expiredOrder_.front().second >= web::kRememberExpiredIdsFor.count()) {
    expiredIds_.erase(expiredOrder_.front().first);
    expiredOrder_.pop_front();
  }
}

std::size_t TSessionStore::NewCount() const {
  std::lock_guard guard(mutex_);
  return newSessions_.size();
}

std::size_t TSessionStore::EndTimedOutSessions() {
  std::vector<std::shared_ptr<web::TIWApplication>> candidates;
  {
    std::lock_guard guard(mutex_);
    ForgetOldExpired(NowSeconds());
    candidates.reserve(sessions_.size());
    for (const auto& entry : sessions_) candidates.push_back(entry.second);
  }
  std::size_t ended = 0;
  for (const auto& session : candidates) {
    // Only sessions that no request holds; a busy session is looked at again
    // on the next pass.
    if (!session->TryLock()) continue;
    if (!session->Ended() && IsTimedOut(*session)) {
      End(session, true);
      ++ended;
      timedOut_.fetch_add(1, std::memory_order_relaxed);
    }
    // A request that found the session before it was removed was queued on
    // it; it sees Ended and answers as for an expired session.
    if (auto next = session->Unlock()) next();
  }
  return ended;
}

void TSessionStore::EndAll() {
  std::unordered_map<std::string, std::shared_ptr<web::TIWApplication>> all;
  {
    std::lock_guard guard(mutex_);
    all.swap(sessions_);
    newIndex_.clear();
    newSessions_.clear();
    count_ = 0;
  }
  for (auto& [id, session] : all) {
    session->MarkEnded();
    session->DropQueued();
    FreeBound(*session);
  }
}

}  // namespace vintrel::sessionstore
