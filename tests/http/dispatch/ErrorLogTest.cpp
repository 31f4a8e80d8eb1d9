/*
 * Checks what the server passes to its error-log sink: which failed requests produce a line, and
 * how a flood of lines is capped by a rate limiter timed by the test server's manual clock.
 * TLoggedErrors collects the lines under a mutex, and Take empties the list, so each check sees
 * only the lines since the one before.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "dispatch/RateLimitedLog.h"
#include "http/EngineServer.h"

namespace vintrel::testing {
namespace {

// The server's error lines, as the program's log gets them.
class TLoggedErrors {
 public:
  std::function<void(const std::string&)> Sink() {
    return [this](const std::string& line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(line);
    };
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    // std::exchange hands back the lines and leaves the member empty in one step, under the lock.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

TTestServerOptions LoggingTo(TLoggedErrors& errors) {
  TTestServerOptions options;
  options.LogError = errors.Sink();
  return options;
}

// A 500 is logged with its document and message (never the query, which
// may hold a password); a busy database and the other statuses are answers,
// not failures.
TEST(ErrorLog, AnErrorAnsweredWith500IsLoggedWithItsDocument) {
  TLoggedErrors errors;
  TEngineServer engine(LoggingTo(errors));
  THttpTestClient browser = engine.StartedBrowser();
  const struct {
    const char* Query;
    int Status;
    std::vector<std::string> Logged;
  } cases[] = {
      {"message=no+such+table%3A+product&passw=secret", 500, {"500 for /Fail.php: no such table: product"}},
      {"message=database+is+locked", 500, {}},
      {"status=403", 403, {}},
  };
  // Calling Take after each request keeps each case's lines apart. The first case also shows that
  // the passw query field never reaches the logged text.
  for (const auto& c : cases) {
    const THttpResponse reply = browser.Get(std::string("/Fail.php?") + c.Query);
    EXPECT_EQ(reply.Status, c.Status) << c.Query;
    EXPECT_EQ(errors.Take(), c.Logged) << c.Query;
  }
}

TEST(ErrorLog, AFloodOfErrorsIsCappedAndCounted) {
  TLoggedErrors errors;
  TEngineServer engine(LoggingTo(errors));
  THttpTestClient browser = engine.StartedBrowser();
  // Five errors over the cap, so exactly five lines are dropped and later reported.
  const std::size_t flood = dispatch::TRateLimitedLog::kDefaultMaxLines + 5;
  for (std::size_t i = 0; i < flood; ++i) EXPECT_EQ(browser.Get("/Fail.php?message=m").Status, 500);
  EXPECT_EQ(errors.Take().size(), dispatch::TRateLimitedLog::kDefaultMaxLines);

  // Moving the clock by one whole interval opens a new window. The next error first yields a
  // summary of the 5 dropped lines, then its own line.
  engine.server.Clock().Advance(dispatch::TRateLimitedLog::kDefaultInterval);
  EXPECT_EQ(browser.Get("/Fail.php?message=later").Status, 500);
  const std::vector<std::string> resumed = errors.Take();
  ASSERT_EQ(resumed.size(), 2u);
  EXPECT_TRUE(resumed[0].starts_with("5 more errors were not logged")) << resumed[0];
  EXPECT_EQ(resumed[1], "500 for /Fail.php: later");
}

}  // namespace
}  // namespace vintrel::testing
