#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "console/ChildProcesses.h"
#include "console/CommandLineSwitches.h"
#include "console/TerminalScreen.h"

namespace vintrel::console {

class TServerLog;
class TTerminalScreen;
struct TWindowView;

struct TServerWindowOptions {
  std::string Title = "Vintrel server";
  std::string StartAddress;  // see StartAddressFor
  TCommandLineSwitches Switches;
};

// The address that opens the application afresh: plain HTTP, path
// "/$/start", the port left out when it is 80; the host is the listen
// address, or the loopback address of its family when the server listens
// on every interface (0.0.0.0, ::).
std::string StartAddressFor(int port, std::string_view listenAddress = "0.0.0.0");

// The server's window. With a terminal on stdin and stdout it is a
// full-screen window: title, start address, active sessions, the traffic
// (requests per second, p99, errors; when given) and bytes sent, the window log, and the keys b (open the start address in the
// browser), c (copy it to the clipboard), m (minimise to one status line or
// restore), q / F10 / Ctrl-C (quit). It redraws at most every kTickMs
// milliseconds, or at once after a key, and only when something changed.
// Without a terminal (CI, a service) the window log goes to stdout line by
// line and Run just waits for RequestQuit.
// The window knows the server only through the log, the two counters and
// the traffic source.
// Thread safety: the constructor and Run on one thread (the window's:
// ncurses is not thread-safe); RequestQuit from any thread. Construct it
// before the server starts its threads: with a terminal, the constructor
// sets the process's character locale (LC_CTYPE) for ncurses. The counters are
// called on the window's thread and must be safe to call from it.
class TServerWindow {
 public:
  using TCounter = std::function<std::int64_t()>;
  using TTrafficSource = std::function<TTrafficView()>;
  static constexpr int kTickMs = 250;

  TServerWindow(TServerLog& log, TServerWindowOptions options, TCounter activeSessions, TCounter bytesSent,
                TTrafficSource traffic = {});
  ~TServerWindow();
  TServerWindow(const TServerWindow&) = delete;
  TServerWindow& operator=(const TServerWindow&) = delete;

  // Shows the window until RequestQuit or a quit key; returns the exit
  // code (0).
  int Run();
  void RequestQuit();
  // True when the window is shown on a terminal, where a user can read it
  // and close it.
  bool HasTerminal() const { return useTerminal_; }

 private:
  void RunPlain();
  void RunOnTerminal();
  // Runs the action of a key; false when the key asks to quit.
  bool HandleKey(int key, bool& minimised);
  void OpenStartAddress();
  void ReportFinishedHelpers();
  TWindowView CurrentView(bool minimised, std::size_t maxLogLines) const;
  bool QuitRequested();

  TServerLog& log_;
  const TServerWindowOptions options_;
  const TCounter activeSessions_;
  const TCounter bytesSent_;
  const TTrafficSource traffic_;
  const bool useTerminal_;
  TChildProcesses helpers_;

  std::mutex quitMutex_;
  std::condition_variable quitWake_;
  bool quitRequested_ = false;
};

}  // namespace vintrel::console
