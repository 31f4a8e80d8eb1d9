#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vintrel::console {

// A helper program that has ended: its name and how it ended.
struct TFinishedChild {
  std::string Program;
  int ExitCode = 0;    // valid when Signal is 0
  int Signal = 0;      // the signal that ended it, or 0
  bool Failed() const { return Signal != 0 || ExitCode != 0; }
};

// Starts helper programs (browser opener, clipboard tools) detached from
// the server: without a shell, looked up in PATH, in a session of their
// own (so they neither hold the terminal nor get its Ctrl-C), with default
// signal handling and an empty signal mask whatever the server's threads
// block, stdout and stderr discarded, stdin either empty or a given text.
// Finished children are collected by ReapFinished; children still running
// when this object goes are left to run on.
// Thread safety: one thread at a time (the window's thread).
class TChildProcesses {
 public:
  TChildProcesses() = default;
  ~TChildProcesses();
  TChildProcesses(const TChildProcesses&) = delete;
  TChildProcesses& operator=(const TChildProcesses&) = delete;

  // 0 when started, else the errno value (ENOENT: no such program in PATH).
  // input, when not empty, is the child's whole stdin; it must be small
  // (a few kilobytes), as it is written without waiting for the child.
  int Start(const std::vector<std::string>& arguments, std::string_view input = {});

  // The children that have ended since the last call; never waits.
  std::vector<TFinishedChild> ReapFinished();

  std::size_t RunningCount() const { return running_.size(); }

 private:
  struct TRunning {
    pid_t Pid;
    std::string Program;
  };
  std::vector<TRunning> running_;
};

}  // namespace vintrel::console
