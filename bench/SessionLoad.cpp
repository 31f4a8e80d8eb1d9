// Drives many browser sessions against a running server (the real program on
// its port) and prints what they cost: requests per second, latency and the
// server's resident memory. Two scenarios:
//
//   memory  SESSIONS sessions each start, log in and read the tree once, sit
//           idle, then read it again: every reply must equal the first
//           session's tree, and the server's resident memory is printed after
//           each step.
//   scale   sessions are opened up to each checkpoint (CHECKPOINTS), the first
//           LOGGED_IN of them logged in; at each checkpoint every live session
//           is read in random order (grid page when logged in, the login state
//           otherwise). Then one session too many must get 503; with
//           --wait-for-timeout the sessions must all have ended on time.
//
// Usage: vintrel-session-load memory|scale --server-pid PID --password PW
//        [--port 8888] [--user admin] [--sessions N] [--logged-in N]
//        [--checkpoints 1000,5000,10000] [--threads 16] [--idle-seconds 30]
//        [--wait-for-timeout SECONDS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <numeric>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTestClient.h"

namespace {

using vintrel::testing::THttpResponse;
using vintrel::testing::THttpTestClient;
using Clock = std::chrono::steady_clock;

struct TOptions {
  std::string Scenario;
  unsigned short Port = 8888;
  std::string User = "admin";
  std::string Password;
  int ServerPid = 0;
  std::size_t Sessions = 0;
  std::size_t LoggedIn = 2000;
  std::vector<std::size_t> Checkpoints = {1000, 5000, 10000};
  unsigned Threads = 16;
  int IdleSeconds = 30;
  int WaitForTimeoutSeconds = 0;
};

TOptions ParseOptions(int argc, char** argv) {
  if (argc < 2) throw std::runtime_error("usage: vintrel-session-load memory|scale --server-pid PID --password PW ...");
  TOptions options;
  options.Scenario = argv[1];
  std::map<std::string, std::string> values;
  for (int i = 2; i + 1 < argc; i += 2) values[argv[i]] = argv[i + 1];
  const auto number = [&](const char* name, auto fallback) {
    const auto found = values.find(name);
    return found == values.end() ? fallback : static_cast<decltype(fallback)>(std::stoll(found->second));
  };
  options.Port = number("--port", options.Port);
  options.ServerPid = number("--server-pid", options.ServerPid);
  options.Threads = number("--threads", options.Threads);
  options.IdleSeconds = number("--idle-seconds", options.IdleSeconds);
  options.WaitForTimeoutSeconds = number("--wait-for-timeout", options.WaitForTimeoutSeconds);
  options.LoggedIn = number("--logged-in", options.LoggedIn);
  if (values.contains("--user")) options.User = values["--user"];
  if (values.contains("--password")) options.Password = values["--password"];
  if (values.contains("--checkpoints")) {
    options.Checkpoints.clear();
    std::stringstream list(values["--checkpoints"]);
    for (std::string item; std::getline(list, item, ',');) options.Checkpoints.push_back(std::stoul(item));
  }
  options.Sessions = number("--sessions", options.Scenario == "memory" ? std::size_t{2000} : options.Checkpoints.back());
  if (options.ServerPid == 0 || options.Password.empty()) throw std::runtime_error("--server-pid and --password are needed");
  return options;
}

// The server's resident memory in MB, from /proc.
double ResidentMb(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return -1;
}

int OpenDescriptors(int pid) {
  int count = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    ++count;
  }
  return count;
}

// Runs work(i) for i in [begin, end) on `threads` threads.
void ForEachParallel(std::size_t begin, std::size_t end, unsigned threads, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{begin};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      for (std::size_t i = next++; i < end; i = next++) work(i);
    });
  }
  for (auto& thread : pool) thread.join();
}

// Failures by kind, printed at the end; any failure makes the exit code 1.
class TFailures {
 public:
  void Add(const std::string& what, const THttpResponse& reply) {
    std::string kind = what + ": status " + std::to_string(reply.Status);
    for (const char* known : {"unable to open database file", "database is locked", "Too many"}) {
      if (reply.Body.find(known) != std::string::npos) kind += std::string(" (") + known + ")";
    }
    std::lock_guard lock(mutex_);
    ++counts_[kind];
  }
  std::size_t Total() const {
    std::size_t total = 0;
    for (const auto& entry : counts_) total += entry.second;
    return total;
  }
  void Print() const {
    for (const auto& [kind, count] : counts_) std::printf("  FAILED %zu x %s\n", count, kind.c_str());
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::size_t> counts_;
};

class TLoad {
 public:
  explicit TLoad(TOptions options) : options_(std::move(options)) {}

  int Run() {
    if (options_.Scenario == "memory") return RunMemory();
    if (options_.Scenario == "scale") return RunScale();
    throw std::runtime_error("unknown scenario " + options_.Scenario);
  }

 private:
  // Start exchange, then (when asked) a login; true when both worked.
  bool Open(std::size_t index, bool logIn) {
    THttpTestClient& browser = browsers_[index];
    const THttpResponse start = browser.StartSession();
    if (start.Status != 200 || browser.SessionId().empty()) {
      failures_.Add("start exchange", start);
      return false;
    }
    if (!logIn) return true;
    const THttpResponse login = browser.Get("/Login.php?username=" + options_.User + "&passw=" + options_.Password);
    if (login.Status != 200 || login.Body != "1") {
      failures_.Add("login", login);
      return false;
    }
    return true;
  }

  // Reads the tree; the first reply becomes the reference every later one
  // must equal.
  void ReadTree(std::size_t index, const char* step) {
    const THttpResponse reply = browsers_[index].Get("/TreeData.php");
    bool same = false;
    {
      std::lock_guard lock(treeMutex_);
      if (tree_.empty() && reply.Status == 200) tree_ = reply.Body;
      same = reply.Body == tree_;
    }
    if (reply.Status != 200 || !same) failures_.Add(step, reply);
  }

  void Report(const char* step) {
    std::printf("%-34s RSS %8.1f MB  descriptors %6d\n", step, ResidentMb(options_.ServerPid),
                OpenDescriptors(options_.ServerPid));
    std::fflush(stdout);
  }

  int RunMemory() {
    browsers_.assign(options_.Sessions, THttpTestClient(options_.Port));
    Report("before");
    ForEachParallel(0, options_.Sessions, options_.Threads, [&](std::size_t i) {
      if (Open(i, true)) ReadTree(i, "first tree read");
    });
    std::printf("tree reply: %zu bytes\n", tree_.size());
    Report("after login and one tree read each");
    std::this_thread::sleep_for(std::chrono::seconds(options_.IdleSeconds));
    Report(("after " + std::to_string(options_.IdleSeconds) + " s idle").c_str());
    ForEachParallel(0, options_.Sessions, options_.Threads, [&](std::size_t i) { ReadTree(i, "second tree read"); });
    Report("after a second tree read each");
    failures_.Print();
    std::printf("sessions: %zu, failures: %zu\n", options_.Sessions, failures_.Total());
    return failures_.Total() == 0 ? 0 : 1;
  }

  // Every live session once, in random order; prints requests/s and latency.
  void ReadAll(std::size_t live) {
    std::vector<std::size_t> order(live);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(live)));
    std::vector<double> latencyMs(live);
    const auto began = Clock::now();
    ForEachParallel(0, live, options_.Threads, [&](std::size_t k) {
      const std::size_t i = order[k];
      const bool loggedIn = i < options_.LoggedIn;
      const auto sent = Clock::now();
      const THttpResponse reply = browsers_[i].Get(loggedIn ? "/GridData.php?Action=Q_ID&id=A10&page=1&rows=10"
                                                            : "/Login.php?iflogin=1");
      latencyMs[k] = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
      const bool right = reply.Status == 200 && (loggedIn ? reply.Body.starts_with("{\"total\":") : reply.Body == "0");
      if (!right) failures_.Add(loggedIn ? "grid read" : "login state read", reply);
    });
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::sort(latencyMs.begin(), latencyMs.end());
    const auto percentile = [&](double p) { return latencyMs[std::min(live - 1, static_cast<std::size_t>(p * live))]; };
    std::printf("%8zu %10.0f %9.2f %9.2f %10.1f %12d\n", live, live / seconds, percentile(0.50), percentile(0.99),
                ResidentMb(options_.ServerPid), OpenDescriptors(options_.ServerPid));
    std::fflush(stdout);
  }

  int RunScale() {
    browsers_.assign(options_.Sessions, THttpTestClient(options_.Port));
    std::printf("%8s %10s %9s %9s %10s %12s\n", "sessions", "reads/s", "p50 ms", "p99 ms", "RSS MB", "descriptors");
    std::size_t opened = 0;
    for (const std::size_t checkpoint : options_.Checkpoints) {
      const std::size_t upTo = std::min(checkpoint, options_.Sessions);
      ForEachParallel(opened, upTo, options_.Threads, [&](std::size_t i) { Open(i, i < options_.LoggedIn); });
      opened = upTo;
      ReadAll(opened);
    }

    THttpTestClient extra(options_.Port);
    const THttpResponse refused = extra.Get("/");
    std::printf("session %zu: status %d%s\n", opened + 1, refused.Status,
                refused.Status == 503 ? " (refused, as it should be)" : "");
    if (refused.Status != 503) failures_.Add("one session too many", refused);

    if (options_.WaitForTimeoutSeconds > 0) WaitForTimeout();
    failures_.Print();
    std::printf("failures: %zu\n", failures_.Total());
    return failures_.Total() == 0 ? 0 : 1;
  }

  // After the sessions' timeout every old cookie gets the expired-session
  // page and a new session starts again.
  void WaitForTimeout() {
    std::printf("waiting %d s for the sessions to time out...\n", options_.WaitForTimeoutSeconds);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(options_.WaitForTimeoutSeconds));
    Report("after the timeout");
    std::atomic<std::size_t> ended{0};
    ForEachParallel(0, browsers_.size(), options_.Threads, [&](std::size_t i) {
      const THttpResponse reply = browsers_[i].Get("/Login.php?iflogin=1");
      if (reply.Status == 500 && reply.Body.find("time-out") != std::string::npos) ++ended;
    });
    std::printf("sessions ended on time: %zu of %zu\n", ended.load(), browsers_.size());
    if (ended != browsers_.size()) failures_.Add("sessions still live after their timeout", THttpResponse{});
    THttpTestClient fresh(options_.Port);
    const THttpResponse start = fresh.StartSession();
    std::printf("a new session after the timeout: status %d\n", start.Status);
    if (start.Status != 200) failures_.Add("new session after the timeout", start);
  }

  TOptions options_;
  std::vector<THttpTestClient> browsers_;
  TFailures failures_;
  std::mutex treeMutex_;
  std::string tree_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    return TLoad(ParseOptions(argc, argv)).Run();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
}
