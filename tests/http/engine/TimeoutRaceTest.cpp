#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "http/EngineServer.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

// Timeout passes run back to back while several browsers' requests run,
// finish and start new sessions: a pass ends only sessions whose lock is
// free, and frees their data (database connection included) on its own
// thread. Every reply is the handler's answer, the expired-session page, or
// the start page of a browser whose cookie was just dropped; the sanitizer
// builds watch for a session freed twice or used after it was freed.
TEST(TimeoutRace, PassesEndIdleSessionsWhileOthersRunAndFinish) {
  TTempFolder folder;
  const std::string database = folder.File("Mydata.db3");
  TTestDatabase(database).Exec("create table Manage(username text, password text); insert into Manage values('u','p')");
  TTestServerOptions options;
  options.DatabaseFile = database;
  TEngineServer engine(std::move(options));

  constexpr int kBrowsers = 6;
  constexpr int kRequestsEach = 40;
  // Browser 0 sends one request per pass and waits between them, so every
  // pass after its first reply meets its session idle and ends it, however
  // the scheduler orders the other browsers' requests.
  constexpr int kIdleBrowser = 0;
  std::atomic<int> answered{0};
  std::atomic<int> expired{0};
  std::atomic<int> wrong{0};
  // Requests done per browser.
  std::vector<std::atomic<int>> progress(kBrowsers);
  std::atomic<bool> idleWaiting{false};
  std::atomic<bool> done{false};
  std::vector<std::thread> browsers;
  for (int b = 0; b < kBrowsers; ++b) {
    browsers.emplace_back([&, b] {
      THttpTestClient browser = engine.server.Client();
      for (int r = 0; r < kRequestsEach; ++r) {
        if (browser.SessionId().empty()) browser.StartSession();
        const THttpResponse reply = browser.Get("/Login.php?iflogin=1");
        if (reply.Status == 200 && reply.Body == "0") {
          ++answered;
        } else if (reply.Status == 500 && reply.Body.find("Application time-out") != std::string::npos) {
          ++expired;
        } else if (!(reply.Status == 200 && reply.Body.starts_with("<!DOCTYPE html>"))) {
          if (++wrong <= 3) ADD_FAILURE() << reply.StatusLine << "\n" << reply.Body;
        }
        ++progress[b];
        if (b == kIdleBrowser && r + 1 < kRequestsEach) {
          idleWaiting = true;
          while (idleWaiting && !done) std::this_thread::yield();
        }
      }
    });
  }
  std::size_t ended = 0;
  // Each pass moves the clock by 11 minutes; the ids of ended sessions are
  // remembered for an hour only, so the next pass waits until every browser
  // has sent another request, or a slow one would see its id forgotten
  // ("Session is invalid") instead of expired.
  std::thread passes([&] {
    std::vector<int> seen(kBrowsers);
    while (!done) {
      for (int b = 0; b < kBrowsers; ++b) seen[b] = progress[b];
      ended += engine.server.AdvanceAndRunTimeoutPass(11min);
      idleWaiting = false;
      for (int b = 0; b < kBrowsers && !done; ++b) {
        if (b == kIdleBrowser) {
          while (!idleWaiting && progress[b] < kRequestsEach && !done) std::this_thread::yield();
        } else {
          while (progress[b] == seen[b] && seen[b] < kRequestsEach && !done) std::this_thread::yield();
        }
      }
    }
  });
  for (std::thread& browser : browsers) browser.join();
  done = true;
  passes.join();

  EXPECT_EQ(wrong, 0);
  EXPECT_GT(answered, 0) << expired << " replies were the expired-session page";
  EXPECT_GT(ended, 0u);
}

}  // namespace
}  // namespace vintrel::testing
