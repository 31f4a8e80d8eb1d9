/*
 * Tests the session store against a clock the test moves: the timeout pass, the cap on the number
 * of sessions, and making room by ending idle new sessions. CreateLocked hands out a session
 * already held for its request, and until Unlock neither the timeout pass nor the making of room
 * ends it. Data freed when a session ends is freed while that session is bound to the thread, and
 * the thread is unbound afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "web/SessionBinding.h"
#include "sessionstore/SessionStore.h"

namespace vintrel::sessionstore {
namespace {

// Notes which session was bound to the thread when it was freed.
class TRecordingData : public web::TIWUserSessionBase {
 public:
  // The reference is to a local of the test and must outlive the data.
  TRecordingData(web::TIWApplication* session, web::TIWApplication*& boundAtFree)
      : web::TIWUserSessionBase(session), boundAtFree_(boundAtFree) {}
  // Records which session is bound at the moment the store frees this data.
  ~TRecordingData() override { boundAtFree_ = web::CurrentSession(); }

 private:
  web::TIWApplication*& boundAtFree_;
};

struct TStoreWithClock {
  // Seconds since the epoch; tests move the time by adding to it.
  std::atomic<std::int64_t> now{1'000'000};
  // The store reads the time only through this lambda. The 100 is the session cap, as the 2 and 4
  // of the later tests show.
  TSessionStore store{[this] { return std::chrono::system_clock::time_point(std::chrono::seconds(now.load())); },
                      100};
};

TEST(SessionStore, TimeoutPassSkipsBusySessionsAndFreesEndedOnesBound) {
  TStoreWithClock fixture;
  web::TIWApplication* boundAtFree = nullptr;
  auto session = fixture.store.CreateLocked();  // held by "its request"
  session->SetData(std::make_unique<TRecordingData>(session.get(), boundAtFree));
  const std::string id = session->SessionId();

  // Sixty seconds on, the session is already past its default timeout, as the pass after Unlock
  // shows.
  fixture.now += 60;
  EXPECT_EQ(fixture.store.EndTimedOutSessions(), 0u) << "a session that a request holds is never ended";

  session->Unlock();
  EXPECT_EQ(fixture.store.EndTimedOutSessions(), 1u);
  EXPECT_EQ(fixture.store.Find(id), nullptr);
  EXPECT_TRUE(session->Ended());
  EXPECT_EQ(boundAtFree, session.get());
  EXPECT_EQ(web::CurrentSession(), nullptr);
  // An id ended by timeout is remembered as expired, unlike one ended by End(..., false) or to
  // make room.
  EXPECT_TRUE(fixture.store.WasExpired(id));
  EXPECT_EQ(fixture.store.Count(), 0u);
}

TEST(SessionStore, TimeoutCountsFromLastAccessInWholeMinutes) {
  TStoreWithClock fixture;
  auto session = fixture.store.CreateLocked();
  session->TimeoutMinutes = 10;
  session->Unlock();
  // With 10 minutes, 599 s after the last access is not yet timed out and 600 s is.
  fixture.now += 10 * 60 - 1;
  EXPECT_FALSE(fixture.store.IsTimedOut(*session));
  fixture.now += 1;
  EXPECT_TRUE(fixture.store.IsTimedOut(*session));
}

TEST(SessionStore, RestartedSessionIsNotRememberedAsExpiredAndCapHolds) {
  TSessionStore store(web::SystemClock(), 2);
  auto first = store.CreateLocked();
  auto second = store.CreateLocked();
  // With a cap of 2, the third CreateLocked gets nothing.
  EXPECT_EQ(store.CreateLocked(), nullptr);
  EXPECT_NE(first->SessionId(), second->SessionId());

  // Ending a session frees its place, so the next CreateLocked succeeds.
  store.End(first, false);
  EXPECT_FALSE(store.WasExpired(first->SessionId()));
  EXPECT_NE(store.CreateLocked(), nullptr);
}

TEST(SessionStore, AFullStoreEndsTheOldestIdleNewSessionToMakeRoom) {
  TSessionStore store(web::SystemClock(), 4);
  web::TIWApplication* boundAtFree = nullptr;
  auto established = store.CreateLocked();
  store.Establish(*established, 10);
  established->Unlock();
  auto inUse = store.CreateLocked();  // its first request still runs
  auto oldestIdle = store.CreateLocked();
  oldestIdle->SetData(std::make_unique<TRecordingData>(oldestIdle.get(), boundAtFree));
  oldestIdle->Unlock();
  auto youngerIdle = store.CreateLocked();
  youngerIdle->Unlock();

  // The store is full at 4. It ends oldestIdle, the oldest session that is neither established nor
  // held by a request, and creates the new one in its place.
  auto made = store.CreateLocked();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(oldestIdle->Ended());
  EXPECT_EQ(store.Find(oldestIdle->SessionId()), nullptr);
  EXPECT_FALSE(store.WasExpired(oldestIdle->SessionId()));
  EXPECT_EQ(boundAtFree, oldestIdle.get()) << "its data is freed bound, as by the timeout pass";
  EXPECT_EQ(web::CurrentSession(), nullptr);
  // One session ended and one made, so the count stays at 4.
  EXPECT_EQ(store.Count(), 4u);

  auto next = store.CreateLocked();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(youngerIdle->Ended());
  EXPECT_FALSE(inUse->Ended()) << "a session that a request holds is never ended";
  // Only the established session and the held one remain besides the two new ones, so no place can
  // be made.
  EXPECT_EQ(store.CreateLocked(), nullptr) << "only established sessions and sessions in use are left";

  inUse->Unlock();
  ASSERT_NE(store.CreateLocked(), nullptr);
  // Once unlocked, the new session from the earlier request becomes the one to end.
  EXPECT_TRUE(inUse->Ended());
  EXPECT_FALSE(established->Ended());
  EXPECT_EQ(store.Find(established->SessionId()), established);
}

}  // namespace
}  // namespace vintrel::sessionstore
