#include <gtest/gtest.h>

#include <vector>

#include "web/Application.h"

namespace vintrel::web {
namespace {

TEST(ApplicationLock, ReleaseHandsTheLockToWaitersInArrivalOrder) {
  TIWApplication session("id");
  std::vector<int> resumed;
  ASSERT_EQ(session.LockOrQueue([] {}, 8), TIWApplication::TLockResult::Acquired);
  EXPECT_EQ(session.LockOrQueue([&] { resumed.push_back(1); }, 8), TIWApplication::TLockResult::Queued);
  EXPECT_EQ(session.LockOrQueue([&] { resumed.push_back(2); }, 2), TIWApplication::TLockResult::Queued);
  EXPECT_EQ(session.LockOrQueue([] {}, 2), TIWApplication::TLockResult::QueueFull);
  EXPECT_FALSE(session.TryLock());

  session.Unlock()();
  EXPECT_FALSE(session.TryLock()) << "the lock passes to the waiter, it is never free in between";
  session.Unlock()();
  EXPECT_EQ(resumed, (std::vector<int>{1, 2}));
  EXPECT_FALSE(session.Unlock());
  EXPECT_TRUE(session.TryLock());
}

}  // namespace
}  // namespace vintrel::web
