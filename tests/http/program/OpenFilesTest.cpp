#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"
#include "support/TestDatabase.h"

namespace vintrel::testing {
namespace {

constexpr int kSessions = 2000;
constexpr int kClientThreads = 8;

// Many services start with a soft limit of 1024 open files, while every
// logged-in session holds the database file open. The program raises its
// own limit at start, so 2,000 logged-in sessions are all served: no
// "unable to open database file", no failed accept.
TEST(OpenFiles, TwoThousandLoggedInSessionsStartedWithASoftLimitOf1024) {
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < kSessions + 100) {
    GTEST_SKIP() << "the hard limit of open files (" << limit.rlim_max << ") is below what the test needs";
  }
  const std::string password = "open-files-pw";
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html>front end</html>", password, rlim_t{1024}, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  ASSERT_EQ(program.Output(), TProgramUnderTest::StartLines(port));
  // Stored as plain text, so 2,000 sign-ins cost no hash checks (this test is
  // about open files); sessions open the file lazily, after this change.
  TTestDatabase(program.DatabasePath()).Exec("update Manage set password='" + password + "'");

  std::vector<THttpTestClient> browsers(kSessions, THttpTestClient(port));
  std::atomic<int> next{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kClientThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = next++; i < kSessions; i = next++) {
        THttpTestClient& browser = browsers[i];
        browser.StartSession();
        const THttpResponse login = browser.Get("/Login.php?username=admin&passw=" + password);
        // Asked again: the session answers from its open connection.
        const THttpResponse state = browser.Get("/Login.php?iflogin=1");
        if (login.Body != "1" || state.Body != "10") {
          if (++failed <= 3) ADD_FAILURE() << "session " << i << ": " << login.Status << " " << login.Body << " / "
                                           << state.Status << " " << state.Body;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(failed, 0);
  const std::string log = program.Output() + program.Errors();
  // Neither "unable to open database file" nor a failed accept, nor any other error.
  EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

}  // namespace
}  // namespace vintrel::testing
