#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dispatch/reply/ErrorPages.h"
#include "http/HttpTestClient.h"
#include "http/HalfSentRequest.h"
#include "http/PendingRequest.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPassword = "quit-test-pw";

// A reply is whole when its body has the length its head announced.
bool IsWhole(const THttpResponse& reply) {
  return reply.Status != 0 && reply.Header("Content-Length") == std::to_string(reply.Body.size());
}

// Fires the three documents in a loop from its own thread until the server
// stops answering; counts the replies.
class TRequestBurst {
 public:
  void Start(const THttpTestClient& browser) {
    threads_.emplace_back([this, client = browser]() mutable {
      const char* targets[] = {"/Login.php?iflogin=1", "/TreeData.php", "/GridData.php?Action=Q_DN&page=1&rows=20"};
      for (int i = 0; !stop_; ++i) {
        const THttpResponse reply = client.Get(targets[i % 3]);
        if (reply.Status == 0) return;  // closed or refused: the server is going away
        ++(reply.Status == 200 && IsWhole(reply) ? answered_ : broken_);
      }
    });
  }
  void StopAndJoin() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  ~TRequestBurst() {
    if (!threads_.empty()) StopAndJoin();
  }

  int Answered() const { return answered_; }
  int Broken() const { return broken_; }

 private:
  std::vector<std::thread> threads_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::atomic<int> broken_{0};
};

class ExecutableShutdown : public ::testing::TestWithParam<int> {};

TEST_P(ExecutableShutdown, QuitSignalEndsTheProgramInOrderWhileRequestsRun) {
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html>front end</html>", kPassword, std::nullopt, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  EXPECT_EQ(program.Output(), TProgramUnderTest::StartLines(port));

  std::vector<THttpTestClient> browsers;
  for (int i = 0; i < 3; ++i) {
    browsers.emplace_back(port);
    ASSERT_EQ(browsers.back().StartSession().Status, 200);
    ASSERT_EQ(browsers.back().Post("/Login.php", std::string("username=admin&passw=") + kPassword).Body, "1");
  }
  THalfSentRequest halfSent(port);
  ASSERT_TRUE(halfSent.Connected());

  // Two threads per session: one session's requests also queue on each other.
  TRequestBurst burst;
  for (const THttpTestClient& browser : browsers) {
    burst.Start(browser);
    burst.Start(browser);
  }
  const auto busyBy = std::chrono::steady_clock::now() + 20s;
  while (burst.Answered() < 30 && std::chrono::steady_clock::now() < busyBy) std::this_thread::sleep_for(5ms);
  ASSERT_GE(burst.Answered(), 30) << "the documents were not answered before the signal";

  program.Send(GetParam());
  const std::optional<int> status = program.WaitForEnd(10s);
  burst.StopAndJoin();
  ASSERT_TRUE(status.has_value()) << "the program still ran 10 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << (WIFSIGNALED(*status) ? WTERMSIG(*status) : 0);
  EXPECT_EQ(WIFEXITED(*status) ? WEXITSTATUS(*status) : -1, 0);
  EXPECT_EQ(burst.Broken(), 0) << "replies cut short or not 200 while the program ended";
  EXPECT_TRUE(halfSent.ClosedWithoutReplyWithin(5s));
  const std::string errors = program.Errors();
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;
  EXPECT_EQ(program.Output(), TProgramUnderTest::StartLines(port));
}

// Sign-ins (a password hash check each) keep their sessions busy while more
// requests of the same sessions wait for them, when SIGTERM comes. Every
// request that the program took gets its reply or a clear 503.
TEST(ExecutableShutdownQueued, RequestsWaitingForTheirSessionAreAnswered) {
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html>front end</html>", kPassword, std::nullopt, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();

  const std::string signIn = std::string("username=admin&passw=") + kPassword;
  std::vector<std::unique_ptr<TPendingRequest>> pending;
  for (int i = 0; i < 3; ++i) {
    THttpTestClient browser(port);
    ASSERT_EQ(browser.StartSession().Status, 200);
    const std::string head = "Host: 127.0.0.1\r\nCookie: IW_Vintrel=" + browser.Cookies().at("IW_Vintrel") + "\r\n";
    pending.push_back(std::make_unique<TPendingRequest>(
        port, "POST /Login.php HTTP/1.1\r\n" + head +
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(signIn.size()) + "\r\n\r\n" + signIn));
    for (int j = 0; j < 2; ++j) {
      pending.push_back(std::make_unique<TPendingRequest>(port, "GET /Login.php?iflogin=1 HTTP/1.1\r\n" + head + "\r\n"));
    }
  }
  for (const auto& request : pending) ASSERT_TRUE(request->Sent());
  // Connections are accepted in order: once a later one is answered, the
  // program has taken every earlier one.
  ASSERT_EQ(THttpTestClient(port).Get("/$/ping").Body, "Pong");

  program.Send(SIGTERM);
  // Generous bounds: on a busy machine a hash check can take seconds.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    const THttpResponse reply = THttpTestClient::Parse(pending[i]->Reply(std::chrono::seconds(60)));
    const bool answered = reply.Status == 200 && IsWhole(reply);
    const bool turnedAway = reply.Status == 503 &&
                            reply.Body.find(dispatch::EscapeErrorText("The server is stopping.")) != std::string::npos;
    EXPECT_TRUE(answered || turnedAway) << "request " << i << ": " << reply.StatusLine << "\n" << reply.Body;
  }
  const std::optional<int> status = program.WaitForEnd(60s);
  ASSERT_TRUE(status.has_value()) << "the program still ran 60 s after the signal";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, ExecutableShutdown, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace
}  // namespace vintrel::testing
