#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTestClient.h"
#include "http/engine/HalfSentRequest.h"

namespace vintrel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kPassword = "quit-test-pw";
constexpr const char* kStartLines = "HTTP Server is active on port: 8888\n\n---------------------\n\n";

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end with stdout and stderr sent to a file; its exit
// code, or -1.
int RunToEnd(const std::vector<std::string>& args, const fs::path& output) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::dup2(fd, STDERR_FILENO) < 0) ::_exit(127);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The real program, copied into a temporary folder with a web root and the
// demo database below it, started with that folder as its working
// directory; stdout and stderr go to files there. Killed if still running
// at the end.
class TProgramUnderTest {
 public:
  TProgramUnderTest() {
    std::string pattern = (fs::temp_directory_path() / "vintrel-quit-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    fs::create_directories(folder_ / "wwwroot");
    fs::create_directories(folder_ / "DataBase");
    fs::copy_file(VINTREL_SERVER_BINARY, folder_ / "vintrel");
    std::ofstream(folder_ / "wwwroot" / "index.html") << "<html>front end</html>";
    const int made = RunToEnd({VINTREL_DEMO_DB_TOOL, "--password", kPassword, (folder_ / "DataBase" / "Mydata.db3")},
                              folder_ / "demo-db.txt");
    if (made != 0) throw std::runtime_error("the demo database maker failed: " + ReadFile(folder_ / "demo-db.txt"));

    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder_.c_str()) != 0) ::_exit(127);
      if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr)) ::_exit(127);
      ::execl((folder_ / "vintrel").c_str(), "vintrel", static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~TProgramUnderTest() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  TProgramUnderTest(const TProgramUnderTest&) = delete;
  TProgramUnderTest& operator=(const TProgramUnderTest&) = delete;

  // Waits until the program has shown its start lines or an error.
  bool WaitForStart() const {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string output = Output();
      if (output.find(kStartLines) != std::string::npos || output.find("Error: ") != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  std::string Output() const { return ReadFile(folder_ / "stdout.txt"); }
  std::string Errors() const { return ReadFile(folder_ / "stderr.txt"); }

  void Send(int signal) const { ::kill(pid_, signal); }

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
      std::this_thread::sleep_for(10ms);
    }
  }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
};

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
  TProgramUnderTest program;
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  if (program.Output().find("Error: ") != std::string::npos) {
    GTEST_SKIP() << "port 8888 is taken on this machine: " << program.Output();
  }
  EXPECT_EQ(program.Output(), kStartLines);

  std::vector<THttpTestClient> browsers;
  for (int i = 0; i < 3; ++i) {
    browsers.emplace_back(8888);
    ASSERT_EQ(browsers.back().StartSession().Status, 200);
    ASSERT_EQ(browsers.back().Post("/Login.php", std::string("username=admin&passw=") + kPassword).Body, "1");
  }
  THalfSentRequest halfSent(8888);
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
  EXPECT_EQ(program.Output(), kStartLines);
}

INSTANTIATE_TEST_SUITE_P(QuitSignals, ExecutableShutdown, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGTERM ? "Sigterm" : "Sigint");
                         });

}  // namespace
}  // namespace vintrel::testing
