#include "console/ChildProcesses.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/TempFolder.h"
#include "support/WholeFile.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

// Waits (generously: the machine is shared) until every child has ended.
std::vector<TFinishedChild> WaitForAll(TChildProcesses& children) {
  std::vector<TFinishedChild> finished;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (children.RunningCount() > 0 && std::chrono::steady_clock::now() < deadline) {
    for (TFinishedChild& child : children.ReapFinished()) finished.push_back(std::move(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return finished;
}

TEST(ChildProcesses, GivesTheInputOnStdinAndArgumentsWithoutAShell) {
  const testing::TTempFolder folder;
  const fs::path output = folder.Path() / "out.txt";
  TChildProcesses children;
  // "$HOME;" would be expanded or split by a shell; here it is one argument.
  ASSERT_EQ(children.Start({"sh", "-c", "cat > \"$0\"; printf '%s' \"$1\" >> \"$0\"", output.string(), "$HOME;"},
                           "from stdin|"),
            0);
  std::vector<TFinishedChild> finished = WaitForAll(children);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].Program, "sh");
  EXPECT_FALSE(finished[0].Failed());
  EXPECT_EQ(testing::ReadWholeFile(output), "from stdin|$HOME;");
}

TEST(ChildProcesses, ReportsAMissingProgramAndHowChildrenEnded) {
  TChildProcesses children;
  EXPECT_EQ(children.Start({"vintrel-no-such-helper-program"}), ENOENT);
  EXPECT_EQ(children.RunningCount(), 0u);

  ASSERT_EQ(children.Start({"sh", "-c", "exit 3"}), 0);
  std::vector<TFinishedChild> finished = WaitForAll(children);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_TRUE(finished[0].Failed());
  EXPECT_EQ(finished[0].ExitCode, 3);
  EXPECT_EQ(finished[0].Signal, 0);
}

TEST(ChildProcesses, ChildGetsDefaultSignalsAlthoughTheServerBlocksThem) {
  // The server blocks its quit signals in every thread; a helper that
  // inherited that mask could not be stopped with SIGTERM.
  sigset_t quitSignals, previous;
  sigemptyset(&quitSignals);
  sigaddset(&quitSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &quitSignals, &previous);
  TChildProcesses children;
  int started = children.Start({"sh", "-c", "kill -TERM $$; exit 0"});
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ASSERT_EQ(started, 0);

  std::vector<TFinishedChild> finished = WaitForAll(children);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished[0].Signal, SIGTERM);
}

TEST(ChildProcesses, ChildRunsInASessionOfItsOwn) {
  const testing::TTempFolder folder;
  const fs::path output = folder.Path() / "sid.txt";
  TChildProcesses children;
  // A session leader's session id is its own process id: Ctrl-C in the
  // server's terminal does not reach it.
  ASSERT_EQ(children.Start({"sh", "-c", "cut -d' ' -f6 /proc/$$/stat > \"$0\"; echo $$ >> \"$0\"", output.string()}), 0);
  WaitForAll(children);
  std::ifstream in(output);
  std::string sessionId, processId;
  in >> sessionId >> processId;
  EXPECT_EQ(sessionId, processId);
}

}  // namespace
}  // namespace vintrel::console
