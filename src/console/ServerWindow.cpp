/*
 * Runs the server window in one of two modes. On a terminal, a loop polls the counters, traffic
 * and log change count each tick, redraws only when one differs from what was drawn, and reads
 * keys. Without one, the log is echoed to stdout and the loop waits on a condition variable until
 * RequestQuit. Both loops reap finished helper programs and log their failures. StartAddressFor
 * builds the address that the window shows and opens.
 */
#include "console/ServerWindow.h"

#include <unistd.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include "console/BrowserLauncher.h"
#include "console/Clipboard.h"
#include "console/ListenAddress.h"
#include "console/ServerLog.h"
#include "console/TerminalScreen.h"

namespace vintrel::console {
namespace {

// More log lines than any terminal has rows.
constexpr std::size_t kMaxShownLogLines = 500;
// Without a screen, finished helper programs are looked for this often.
constexpr std::chrono::seconds kPlainTick{1};

// Ctrl-C arriving as a key is byte 3.
constexpr int kCtrlC = 3;

}  // namespace

std::string StartAddressFor(int port, std::string_view listenAddress) {
  // Text that is no numeric address keeps 127.0.0.1.
  std::string host = "127.0.0.1";
  if (const std::optional<TListenAddressKind> parsed = ParseListenAddressKind(listenAddress)) {
    if (parsed->IsUnspecified) {
      host = parsed->IsV6 ? "[::1]" : "127.0.0.1";
    } else {
      std::string literal(listenAddress);
      // A zone's "%" is written "%25" in an address (RFC 6874).
      if (const std::size_t percent = literal.find('%'); percent != std::string::npos) literal.insert(percent + 1, "25");
      host = parsed->IsV6 ? "[" + literal + "]" : literal;
    }
  }
  std::string address = "http://" + host;
  if (port != 80) address += ":" + std::to_string(port);
  return address + "/$/start";
}

TServerWindow::TServerWindow(TServerLog& log, TServerWindowOptions options, TCounter activeSessions,
                             TCounter bytesSent, TTrafficSource traffic)
    : log_(log),
      options_(std::move(options)),
      activeSessions_(std::move(activeSessions)),
      bytesSent_(std::move(bytesSent)),
      traffic_(std::move(traffic)),
      useTerminal_(TerminalScreenAvailable()) {
  if (useTerminal_) PrepareTerminalLocale();
}

TServerWindow::~TServerWindow() = default;

int TServerWindow::Run() {
  if (useTerminal_) {
    RunOnTerminal();
  } else {
    RunPlain();
  }
  return 0;
}

void TServerWindow::RequestQuit() {
  {
    std::lock_guard lock(quitMutex_);
    // Set under quitMutex_ so RunPlain cannot check the flag, miss this change and then sleep.
    quitRequested_ = true;
  }
  quitWake_.notify_all();
}

bool TServerWindow::QuitRequested() {
  std::lock_guard lock(quitMutex_);
  return quitRequested_;
}

void TServerWindow::RunPlain() {
  log_.StartEcho(stdout);
  if (options_.Switches.LaunchBrowser) OpenStartAddress();
  std::unique_lock lock(quitMutex_);
  while (!quitRequested_) {
    // Wakes on RequestQuit or after kPlainTick; the loop condition rechecks the flag either way.
    quitWake_.wait_for(lock, kPlainTick);
    // Unlocked while reaping so RequestQuit never waits on it.
    lock.unlock();
    ReportFinishedHelpers();
    lock.lock();
  }
}

void TServerWindow::RunOnTerminal() {
  std::unique_ptr<TTerminalScreen> screen;
  try {
    // If the screen cannot start, the reason goes to the log and the plain mode takes over.
    screen = std::make_unique<TTerminalScreen>();
  } catch (const std::exception& error) {
    log_.Window(std::string("The server window runs without a screen: ") + error.what());
    RunPlain();
    return;
  }
  if (options_.Switches.LaunchBrowser) OpenStartAddress();

  bool minimised = options_.Switches.Minimize;
  bool mustDraw = true;
  std::uint64_t drawnChange = 0;
  std::int64_t drawnSessions = 0;
  std::int64_t drawnBytes = 0;
  std::optional<TTrafficView> drawnTraffic;
  // The drawn* values hold what the screen last showed; a change in any one of them, such as bytes
  // alone, triggers a redraw.
  while (!QuitRequested()) {
    std::int64_t sessions = activeSessions_();
    std::int64_t bytes = bytesSent_();
    std::optional<TTrafficView> traffic;
    if (traffic_) traffic = traffic_();
    std::uint64_t change = log_.ChangeCount();
    if (mustDraw || change != drawnChange || sessions != drawnSessions || bytes != drawnBytes ||
        traffic != drawnTraffic) {
      TWindowView view = CurrentView(minimised, kMaxShownLogLines);
      view.ActiveSessions = sessions;
      view.BytesSent = bytes;
      view.Traffic = traffic;
      screen->Draw(view);
      mustDraw = false;
      drawnChange = change;
      drawnSessions = sessions;
      drawnBytes = bytes;
      drawnTraffic = traffic;
    }
    // Waits up to kTickMs for a key, which paces the loop.
    int key = screen->ReadKey(kTickMs);
    // A resize or a changed terminal size forces a full redraw.
    if (screen->FollowTerminalSize() || key == TTerminalScreen::kKeyResize) mustDraw = true;
    if (key != TTerminalScreen::kNoKey && key != TTerminalScreen::kKeyResize) {
      // A quit key ends the loop at once, without RequestQuit.
      if (!HandleKey(key, minimised)) break;
      // Any other key redraws, even one HandleKey ignores.
      mustDraw = true;
    }
    ReportFinishedHelpers();
  }
}

bool TServerWindow::HandleKey(int key, bool& minimised) {
  switch (key) {
    case 'q':
    case 'Q':
    case kCtrlC:
    case TTerminalScreen::kKeyF10:
      return false;
    case 'b':
    case 'B':
      OpenStartAddress();
      break;
    case 'c':
    case 'C':
      // The screen is up to date on the terminal (Draw sends it at once),
      // so the escape sequence cannot land inside ncurses' output.
      log_.Window(CopyToClipboard(helpers_, options_.StartAddress, STDOUT_FILENO));
      break;
    case 'm':
    case 'M':
      minimised = !minimised;
      break;
    default:
      break;
  }
  return true;
}

void TServerWindow::OpenStartAddress() { log_.Window(OpenInBrowser(helpers_, options_.StartAddress)); }

void TServerWindow::ReportFinishedHelpers() {
  for (const TFinishedChild& child : helpers_.ReapFinished()) {
    // Helpers that ended well are not reported.
    if (!child.Failed()) continue;
    if (child.Signal != 0) {
      log_.Window(child.Program + " was ended by signal " + std::to_string(child.Signal) + ".");
    } else {
      log_.Window(child.Program + " failed (exit code " + std::to_string(child.ExitCode) + ").");
    }
  }
}

TWindowView TServerWindow::CurrentView(bool minimised, std::size_t maxLogLines) const {
  TWindowView view;
  view.Title = options_.Title;
  view.StartAddress = options_.StartAddress;
  view.Minimised = minimised;
  // Only the last maxLogLines lines are copied; kMaxShownLogLines exceeds any terminal's rows.
  view.LogLines = log_.Snapshot(maxLogLines);
  return view;
}

}  // namespace vintrel::console
