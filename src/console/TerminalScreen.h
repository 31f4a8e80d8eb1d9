#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vintrel::console {

// The traffic figures of the window's status line.
struct TTrafficView {
  double RequestsPerSecond = 0;
  double P99Milliseconds = 0;  // of the last interval's requests
  std::uint64_t ServerErrors = 0;  // answered 5xx since the start

  bool operator==(const TTrafficView&) const = default;
};

// What the server window shows at one moment.
struct TWindowView {
  std::string Title;
  std::string StartAddress;
  std::int64_t ActiveSessions = 0;
  std::int64_t BytesSent = 0;
  std::optional<TTrafficView> Traffic;  // shown when the server gives it
  bool Minimised = false;
  std::vector<std::string> LogLines;  // oldest first; the newest that fit are shown
};

// True when the server window can be a full-screen terminal window: stdin
// and stdout are terminals and TERM names one that can be addressed.
bool TerminalScreenAvailable();

// The full-screen terminal (ncurses) for the lifetime of the object: raw
// keys (so Ctrl-C and Ctrl-Z arrive as keys instead of stopping the server),
// no echo, hidden cursor; the destructor gives the terminal back as it was.
// Thread safety: ncurses is not thread-safe: create, use and destroy on one
// thread (the window's).
class TTerminalScreen {
 public:
  static constexpr int kKeyF10 = 0x10000 + 10;  // ReadKey's code for F10
  static constexpr int kKeyResize = 0x10000 + 99;
  static constexpr int kNoKey = -1;

  // Throws std::runtime_error when the terminal cannot be set up.
  TTerminalScreen();
  ~TTerminalScreen();
  TTerminalScreen(const TTerminalScreen&) = delete;
  TTerminalScreen& operator=(const TTerminalScreen&) = delete;

  // The next key: an ASCII code, kKeyF10, kKeyResize, or kNoKey when none
  // came within timeoutMs.
  int ReadKey(int timeoutMs);
  // Takes over a changed terminal size; true when it changed.
  bool FollowTerminalSize();
  // Draws the view and sends it to the terminal at once, so that bytes
  // written straight to stdout afterwards (a clipboard escape) follow it.
  void Draw(const TWindowView& view);

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// Makes the process's character classification UTF-8 aware (LC_CTYPE only,
// so number formats stay as they are), falling back to C.UTF-8. Call before
// the server starts its threads: setlocale affects the whole process.
void PrepareTerminalLocale();

}  // namespace vintrel::console
