/*
 * Tests how the console builds the browser start address from a port and a listen address, and how
 * the server window's Run loop is ended. StartAddressFor is checked on its own as a plain
 * function. The window tests put /dev/null on stdin for each test, so Run behaves as it does with
 * no terminal. They then start Run on another thread, poll the shared TServerLog until an expected
 * line shows up, and call RequestQuit. A quit asked for before Run starts must still end Run.
 */
#include "console/ServerWindow.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "console/ServerLog.h"
#include "support/ScopedEnvironment.h"
#include "support/TempFolder.h"

namespace vintrel::console {
namespace {

namespace fs = std::filesystem;

// Port 80, http's default, is left out of the address; every other port is written after the host.
TEST(StartAddress, UsesLoopbackAndLeavesOutPort80) {
  EXPECT_EQ(StartAddressFor(8888), "http://127.0.0.1:8888/$/start");
  EXPECT_EQ(StartAddressFor(80), "http://127.0.0.1/$/start");
  EXPECT_EQ(StartAddressFor(8080), "http://127.0.0.1:8080/$/start");
}

// A wildcard listen address becomes the loopback of its own family, and an IPv6 host goes in
// brackets. A zone name after % keeps its name, but the % itself is written as %25, so
// fe80::1%eth0 becomes [fe80::1%25eth0].
TEST(StartAddress, NamesTheListenAddressOrTheLoopbackOfItsFamily) {
  EXPECT_EQ(StartAddressFor(8888, "0.0.0.0"), "http://127.0.0.1:8888/$/start");
  EXPECT_EQ(StartAddressFor(8888, "::"), "http://[::1]:8888/$/start");
  EXPECT_EQ(StartAddressFor(8081, "192.0.2.7"), "http://192.0.2.7:8081/$/start");
  EXPECT_EQ(StartAddressFor(80, "2001:db8::5"), "http://[2001:db8::5]/$/start");
  EXPECT_EQ(StartAddressFor(8888, "fe80::1%eth0"), "http://[fe80::1%25eth0]:8888/$/start");
}

// Runs the window as a server without a terminal does (stdin not a
// terminal), whatever the test runner's own stdin is.
class WindowWithoutTerminal : public ::testing::Test {
 protected:
  // Keeps a duplicate of the real stdin before /dev/null is put over descriptor 0; the /dev/null
  // descriptor can be closed at once because descriptor 0 now holds it.
  void SetUp() override {
    savedStdin_ = ::dup(STDIN_FILENO);
    int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::close(devNull);
  }
  // Puts the saved stdin back so later tests see the runner's own stdin.
  void TearDown() override {
    ::dup2(savedStdin_, STDIN_FILENO);
    ::close(savedStdin_);
  }

  // Polls the log every 20 ms for up to 30 s and looks for a whole line that matches exactly; it
  // returns false if the deadline passes.
  static bool WaitForLine(const TServerLog& log, const std::string& line) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<std::string> lines = log.Snapshot(TServerLog::kWindowLogCapacity);
      if (std::find(lines.begin(), lines.end(), line) != lines.end()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  int savedStdin_ = -1;
};

TEST_F(WindowWithoutTerminal, RunsUntilQuitIsRequestedFromAnotherThread) {
  const testing::TTempFolder folder;
  fs::create_directory(folder.Path() / "bin");
  // A stub xdg-open that exits with 3, and PATH set to its folder alone, so the -LaunchBrowser
  // switch finds only this stub and its failure gets logged.
  const fs::path opener = folder.Path() / "bin" / "xdg-open";
  std::ofstream(opener) << "#!/bin/sh\nexit 3\n";  // as xdg-open does without a desktop
  fs::permissions(opener, fs::perms::owner_all);
  const testing::TScopedEnvironment path("PATH", (folder.Path() / "bin").string());

  TServerLog log(folder.Path() / "vintrel.log");
  log.Window("HTTP Server is active on port: 8888");
  TServerWindowOptions options;
  options.StartAddress = StartAddressFor(8888);
  options.Switches = ParseCommandLineSwitches({"-LaunchBrowser"});
  TServerWindow window(log, options, [] { return 2; }, [] { return 1234; });

  auto run = std::async(std::launch::async, [&window] { return window.Run(); });
  EXPECT_TRUE(WaitForLine(log, "xdg-open failed (exit code 3)."));
  // Called from the test thread while Run is busy on the async thread.
  window.RequestQuit();
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);

  std::vector<std::string> lines = log.Snapshot(10);
  // The log ends with exactly these three lines, in order: the line the test wrote, the window's
  // opening message, and the failure of the stub.
  EXPECT_EQ(lines, (std::vector<std::string>{"HTTP Server is active on port: 8888",
                                             "Opening http://127.0.0.1:8888/$/start in the browser (xdg-open).",
                                             "xdg-open failed (exit code 3)."}));
}

TEST_F(WindowWithoutTerminal, QuitRequestedBeforeRunEndsItAtOnce) {
  // The log's folder does not exist; Run is still expected to end normally.
  TServerLog log("/nonexistent-folder/vintrel.log");
  TServerWindow window(log, {}, [] { return 0; }, [] { return 0; });
  // A quit asked for before Run starts is kept, so Run returns 0 instead of waiting.
  window.RequestQuit();
  auto run = std::async(std::launch::async, [&window] { return window.Run(); });
  ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(run.get(), 0);
}

}  // namespace
}  // namespace vintrel::console
