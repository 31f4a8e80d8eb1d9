#include "handlers/SignInBrake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vintrel::handlers {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

class SignInBrakeTest : public ::testing::Test {
 protected:
  web::TClock Clock() {
    return [this] { return now_; };
  }
  void Advance(seconds by) { now_ += by; }
  void Fail(TSignInBrake& brake, int times, const char* user = "admin", const char* address = "192.0.2.1") {
    for (int i = 0; i < times; ++i) brake.RecordFailure(user, address);
  }

  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  std::vector<std::string> log_;
  TSignInBrake brake_{Clock(), [this](const std::string& line) { log_.push_back(line); }};
};

TEST_F(SignInBrakeTest, TenFailuresStartAWaitThatDoublesUpToTheCap) {
  Fail(brake_, 9);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
  EXPECT_TRUE(log_.empty());
  Fail(brake_, 1);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(60));
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_NE(log_[0].find("\"admin\""), std::string::npos) << log_[0];
  EXPECT_NE(log_[0].find("192.0.2.1"), std::string::npos) << log_[0];

  // Only the pair is braked.
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.2"), seconds(0));
  EXPECT_EQ(brake_.WaitLeft("Admin", "192.0.2.1"), seconds(0));

  Advance(seconds(59));
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(1));
  // A check that began before the wait does not lengthen it.
  Fail(brake_, 1);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(1));

  const seconds expectedWaits[] = {seconds(120), seconds(240), seconds(480), seconds(900), seconds(900)};
  seconds current(1);
  for (const seconds expected : expectedWaits) {
    Advance(current);
    EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
    Fail(brake_, 1);
    current = brake_.WaitLeft("admin", "192.0.2.1");
    EXPECT_EQ(current, expected);
  }
  EXPECT_EQ(log_.size(), 6u);

  // A correct sign-in after the wait forgets everything.
  Advance(current);
  brake_.RecordSuccess("admin", "192.0.2.1");
  Fail(brake_, 9);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
}

// A guess that comes when a wait has just ended, a second later, or just
// before a whole window has passed after it, starts the next wait at once:
// the doubling goes on at the cap instead of starting over.
TEST_F(SignInBrakeTest, AGuessAfterAWaitStartsTheNextOneEvenAtTheCap) {
  const seconds window = TSignInBrakeLimits{}.FailureWindow;
  for (const seconds idleAfterWait : {seconds(0), seconds(1), window - seconds(1)}) {
    SCOPED_TRACE("idle after each wait: " + std::to_string(idleAfterWait.count()) + " s");
    TSignInBrake brake(Clock(), nullptr);
    Fail(brake, 10);
    seconds current = brake.WaitLeft("admin", "192.0.2.1");
    ASSERT_EQ(current, seconds(60));
    for (const seconds expected : {seconds(120), seconds(240), seconds(480), seconds(900), seconds(900), seconds(900)}) {
      Advance(current + idleAfterWait);
      EXPECT_EQ(brake.WaitLeft("admin", "192.0.2.1"), seconds(0));
      Fail(brake, 1);
      current = brake.WaitLeft("admin", "192.0.2.1");
      EXPECT_EQ(current, expected);
    }
  }
}

TEST_F(SignInBrakeTest, FailuresOutsideTheWindowDoNotCount) {
  Fail(brake_, 9);
  Advance(minutes(15) + seconds(1));
  Fail(brake_, 9);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
  Fail(brake_, 1);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(60));

  // Quiet for a whole window after the wait: the doubling starts afresh.
  Advance(minutes(16));
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
  EXPECT_EQ(brake_.EntryCount(), 0u);
  Fail(brake_, 1);
  EXPECT_EQ(brake_.WaitLeft("admin", "192.0.2.1"), seconds(0));
}

TEST_F(SignInBrakeTest, MemoryIsBoundedAndTheLeastRecentPairGoesFirst) {
  TSignInBrakeLimits limits;
  limits.MaxEntries = 2;
  TSignInBrake brake(Clock(), nullptr, limits);
  Fail(brake, 10, "a");
  Fail(brake, 10, "b");
  ASSERT_EQ(brake.WaitLeft("a", "192.0.2.1"), seconds(60));
  Fail(brake, 1, "b");  // b is now the most recent
  Fail(brake, 1, "c");
  EXPECT_EQ(brake.EntryCount(), 2u);
  EXPECT_EQ(brake.WaitLeft("a", "192.0.2.1"), seconds(0));
  EXPECT_EQ(brake.WaitLeft("b", "192.0.2.1"), seconds(60));

  // A long user name costs no more than a short one and cannot forge a log line.
  const std::string longName = "x\n2026-01-01 forged" + std::string(100000, 'x');
  Fail(brake_, 10, longName.c_str());
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_LT(log_[0].size(), 300u);
  EXPECT_EQ(log_[0].find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vintrel::handlers
