/*
 * Tests TRateLimitedLog with a sink that collects lines and a clock the fixture moves through
 * now_, at a limit of 3 lines per 10 s. Lines over the limit are dropped and counted, the count is
 * written as one line before the next logged line of a later interval, and a clock set back opens
 * a new interval.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "dispatch/RateLimitedLog.h"

namespace vintrel::dispatch {
namespace {

using namespace std::chrono_literals;

// A limiter of 3 lines per 10 s on a clock the test moves.
class RateLimitedLogTest : public ::testing::Test {
 protected:
  // Numbers lines from 1, so "a4" is the fourth line written.
  void Write(int count, const std::string& prefix) {
    for (int i = 1; i <= count; ++i) log_.Write(prefix + std::to_string(i));
  }
  // Returns the lines collected so far and leaves the list empty for the next check.
  std::vector<std::string> Take() { return std::exchange(lines_, {}); }

  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  std::vector<std::string> lines_;
  // Declared after now_ and lines_, which exist before the limiter is built.
  TRateLimitedLog log_{[this](const std::string& line) { lines_.push_back(line); }, [this] { return now_; }, 3, 10s};
};

TEST_F(RateLimitedLogTest, AFloodIsCappedAndCountedWhenLoggingResumes) {
  Write(5, "a");
  EXPECT_EQ(Take(), (std::vector<std::string>{"a1", "a2", "a3"}));

  // 9 s after the first line is still inside its 10 s interval, so b1 and b2 are dropped, making 4
  // lost with a4 and a5.
  now_ += 9s;  // still the same interval
  Write(2, "b");
  EXPECT_EQ(Take(), std::vector<std::string>{});

  // At 10 s a new interval starts: the count line for the 4 lost lines comes before c1.
  now_ += 1s;
  Write(3, "c");
  EXPECT_EQ(Take(), (std::vector<std::string>{"4 more errors were not logged (at most 3 are logged in 10 s)", "c1",
                                              "c2", "c3"}));

  // Without a loss in between, no count line.
  now_ += 10s;
  Write(3, "d");
  now_ += 10s;
  Write(1, "e");
  EXPECT_EQ(Take(), (std::vector<std::string>{"d1", "d2", "d3", "e1"}));
}

TEST_F(RateLimitedLogTest, AClockSetBackStartsANewInterval) {
  Write(4, "a");
  // Going back an hour starts a new interval at once, so b1 is logged after the count of the one
  // lost line, a4.
  now_ -= 1h;
  Write(1, "b");
  EXPECT_EQ(Take(), (std::vector<std::string>{"a1", "a2", "a3",
                                              "1 more errors were not logged (at most 3 are logged in 10 s)", "b1"}));
}

}  // namespace
}  // namespace vintrel::dispatch
