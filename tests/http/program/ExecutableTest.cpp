#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace vintrel::testing {
namespace {

TEST(Executable, ServesItsWebRootAndStopsInOrderOnSigterm) {
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html>copied front end</html>", "", std::nullopt, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  EXPECT_EQ(program.Output(), TProgramUnderTest::StartLines(port));

  THttpTestClient browser(port);
  const THttpResponse index = browser.StartSession();
  EXPECT_EQ(index.Status, 200);
  EXPECT_EQ(index.Body, "<html>copied front end</html>");
  EXPECT_FALSE(browser.SessionId().empty());

  program.Send(SIGTERM);
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << "the program still ran 20 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
}

TEST(Executable, ABadTrustedProxyListStopsItBeforeAnythingStarts) {
  TTempFolder folder;
  const TScopedEnvironment trusted("VINTREL_TRUSTED_PROXIES", "127.0.0.0/8,10.1.0.0/33");
  const TRunResult run = RunTool(folder, VINTREL_SERVER_BINARY, {});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.err,
            "vintrel: VINTREL_TRUSTED_PROXIES: '10.1.0.0/33' has a bad prefix length: it must be a number from 0 to 32\n"
            "Try 'vintrel --help' for the switches and variables it reads.\n");
  EXPECT_EQ(run.out, "");
}

// Without a terminal (a service) nobody can close the window of a failed
// start: the program ends with status 1, so that the service manager can
// restart it.
TEST(Executable, EndsWithStatusOneWhenItsPortIsTakenWithoutATerminal) {
  // A port that this socket holds for the whole test.
  const int taker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(taker, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(taker, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(taker, 1), 0);
  ASSERT_EQ(::getsockname(taker, reinterpret_cast<sockaddr*>(&address), &length), 0);

  TProgramUnderTest program("<html>front end</html>", "", std::nullopt,
                            TProgramUnderTest::OnPort(ntohs(address.sin_port)));
  const std::optional<int> status = program.WaitForEnd(std::chrono::seconds(20));
  ::close(taker);
  ASSERT_TRUE(status.has_value()) << "the program still ran 20 s after a failed start: " << program.Output();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_NE(program.Output().find("Error: Address already in use\n"), std::string::npos) << program.Output();
}

}  // namespace
}  // namespace vintrel::testing
