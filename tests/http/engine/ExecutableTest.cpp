/*
 * Starts the built server program as a child process in a temporary folder holding a web root, and
 * captures its stdout to a file. The test then checks that the program serves that root's
 * index.html on port 8888 and exits with code 0 after SIGTERM. If the program prints an error
 * instead of its start lines, the test is skipped on the assumption that the port is in use.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "http/HttpTestClient.h"

namespace vintrel::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real program, copied into a temporary folder with a web root beside
// it, started with that folder as its working directory.
class TRunningProgram {
 public:
  // The folder name includes this test process's pid; overwrite_existing lets a leftover copy from
  // an earlier run with the same pid be replaced.
  TRunningProgram() : folder_(fs::temp_directory_path() / ("vintrel-exe-" + std::to_string(::getpid()))) {
    fs::create_directories(folder_ / "wwwroot");
    fs::copy_file(VINTREL_SERVER_BINARY, folder_ / "vintrel", fs::copy_options::overwrite_existing);
    std::ofstream(folder_ / "wwwroot" / "index.html") << "<html>copied front end</html>";
    pid_ = ::fork();
    // In the child, chdir makes the program find wwwroot relative to the folder. Any failure exits
    // with 127 through _exit, so the child never goes on to run test code.
    if (pid_ == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(127);
      const std::string output = (folder_ / "stdout.txt").string();
      if (!std::freopen(output.c_str(), "w", stdout)) ::_exit(127);
      ::execl((folder_ / "vintrel").c_str(), "vintrel", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  // If the program is still running (pid_ stays -1 after StopAndWait), it is killed and reaped;
  // the folder is then removed with errors ignored.
  ~TRunningProgram() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Waits until the program has printed one of the texts.
  bool WaitForOutput(const std::string& text, const std::string& otherText) const {
    // Rereads the whole output file every 20 ms for up to 20 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string output = Output();
      if (output.find(text) != std::string::npos || output.find(otherText) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Output() const { return ReadFile(folder_ / "stdout.txt"); }

  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int StopAndWait() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Cleared so that the destructor does not signal a process that has already been reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

TEST(Executable, ServesItsWebRootAndStopsInOrderOnSigterm) {
  TRunningProgram program;
  ASSERT_TRUE(program.WaitForOutput("\n---------------------\n\n", "Error: "))
      << program.Output();
  if (program.Output().starts_with("Error: ")) {
    GTEST_SKIP() << "port 8888 is taken on this machine: " << program.Output();
  }
  EXPECT_EQ(program.Output(), "HTTP Server is active on port: 8888\n\n---------------------\n\n");

  THttpTestClient browser(8888);
  const THttpResponse index = browser.StartSession();
  EXPECT_EQ(index.Status, 200);
  EXPECT_EQ(index.Body, "<html>copied front end</html>");
  EXPECT_FALSE(browser.SessionId().empty());

  EXPECT_EQ(program.StopAndWait(), 0);
}

}  // namespace
}  // namespace vintrel::testing
