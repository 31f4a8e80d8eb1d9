#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/TempFolder.h"
#include "support/ToolProcess.h"
#include "support/WholeFile.h"

namespace vintrel::testing {

// The real program, copied into a temporary folder with a web root (one
// index page) beside it and, given a password, the demo database below it;
// started with that folder as its working directory, stdout and stderr in
// files there. Killed if still running at the end.
class TProgramUnderTest {
 public:
  // What the program shows once it listens on `port`.
  static std::string StartLines(unsigned short port) {
    return "HTTP Server is active on port: " + std::to_string(port) + "\n\n---------------------\n\n";
  }
  // The switches that start it on `port` (tests take a free one, see
  // support/FreePorts.h).
  static std::vector<std::string> OnPort(unsigned short port) { return {"--port", std::to_string(port)}; }

  // openFileSoftLimit: the soft limit of open files the program starts with,
  // as a service manager may set it; unchanged when not given. The program
  // gets `arguments` and the test's environment. prepareFolder, when given,
  // runs on the folder just before the program starts.
  explicit TProgramUnderTest(const std::string& indexPage, const std::string& demoPassword = "",
                             std::optional<rlim_t> openFileSoftLimit = std::nullopt,
                             std::vector<std::string> arguments = {},
                             const std::function<void(const std::filesystem::path&)>& prepareFolder = {}) {
    namespace fs = std::filesystem;
    const fs::path& folder = folder_.Path();
    fs::create_directories(folder / "wwwroot");
    fs::copy_file(VINTREL_SERVER_BINARY, folder / "vintrel");
    std::ofstream(folder / "wwwroot" / "index.html") << indexPage;
    if (!demoPassword.empty()) {
      fs::create_directories(folder / "DataBase");
      const TRunResult made = RunTool(folder_, VINTREL_DEMO_DB_TOOL,
                                      {"--password", demoPassword, (folder / "DataBase" / "Mydata.db3").string()});
      if (made.exitCode != 0) throw std::runtime_error("the demo database maker failed: " + made.out + made.err);
    }
    if (prepareFolder) prepareFolder(folder);
    const std::string program = (folder / "vintrel").string();
    std::vector<char*> argv{const_cast<char*>("vintrel")};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      if (openFileSoftLimit) {
        rlimit limit{};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = *openFileSoftLimit;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(127);
      }
      if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr)) ::_exit(127);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~TProgramUnderTest() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TProgramUnderTest(const TProgramUnderTest&) = delete;
  TProgramUnderTest& operator=(const TProgramUnderTest&) = delete;

  // Waits until the program has shown its start lines or an error.
  bool WaitForStart() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string output = Output();
      if (output.find("---------------------\n") != std::string::npos || output.find("Error: ") != std::string::npos) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  std::string Output() const { return ReadWholeFile(folder_.Path() / "stdout.txt"); }
  std::string Errors() const { return ReadWholeFile(folder_.Path() / "stderr.txt"); }

  void Send(int signal) const { ::kill(pid_, signal); }
  std::string DatabasePath() const { return (folder_.Path() / "DataBase" / "Mydata.db3").string(); }
  const std::filesystem::path& Folder() const { return folder_.Path(); }

  // The wait status once the program has ended, or nothing when it is still
  // running after the time (it is then killed).
  std::optional<int> WaitForEnd(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  TTempFolder folder_;
  pid_t pid_ = -1;
};

}  // namespace vintrel::testing
