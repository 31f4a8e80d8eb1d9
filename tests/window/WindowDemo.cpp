// The server window with fake counters, for the tmux test of the window on
// its own: the counters are the numbers in the files "sessions" and "bytes"
// of the working folder (0 when missing), the log file is "window-demo.log"
// there. Arguments are the server's switches.
#include <filesystem>
#include <fstream>
#include <string>

#include "console/CommandLineSwitches.h"
#include "console/QuitSignalWatcher.h"
#include "console/ServerLog.h"
#include "console/ServerWindow.h"

namespace {

std::int64_t ReadCounter(const char* file) {
  std::ifstream in(file);
  std::int64_t value = 0;
  in >> value;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vintrel;
  console::TQuitSignalWatcher signals;  // first, so that every later thread blocks the quit signals

  console::TServerLog log(std::filesystem::current_path() / "window-demo.log");
  console::TServerWindowOptions options;
  options.Title = "Vintrel server";
  options.StartAddress = console::StartAddressFor(8888);
  options.Switches = console::ParseCommandLineSwitches(argc, argv);
  console::TServerWindow window(
      log, options, [] { return ReadCounter("sessions"); }, [] { return ReadCounter("bytes"); });

  log.Window("HTTP Server is active on port: 8888");
  log.Window("");
  log.Window("---------------------");
  log.Window("");
  log.Error("Fehler: Größe 完成");

  signals.SetHandler([&window] { window.RequestQuit(); });
  int exitCode = window.Run();
  signals.SetHandler(nullptr);
  return exitCode;
}
