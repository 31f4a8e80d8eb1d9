#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "history/Retention.h"
#include "host/DatabaseFileCheck.h"
#include "host/ProcessLimits.h"
#include "host/ServerController.h"
#include "console/CommandLineHelp.h"
#include "console/CommandLineSwitches.h"
#include "console/QuitSignalWatcher.h"
#include "console/ServerLog.h"
#include "console/ServerWindow.h"
#include "metrics/TrafficRates.h"
#include "system/ExecutablePath.h"
#include "web/Limits.h"

namespace {

void ShowStartLines(vintrel::console::TServerLog& log, int port) {
  log.Window("HTTP Server is active on port: " + std::to_string(port));
  log.Window("");
  log.Window("---------------------");
  log.Window("");
}

// Reads the command line. Returns the exit status when the program must
// end without starting: after --help or --version (0), or when the command
// line is refused (2).
std::optional<int> ReadCommandLine(int argc, char** argv, vintrel::console::TCommandLineSwitches& switches) {
  using namespace vintrel;
  try {
    switches = console::ParseCommandLineSwitches(argc, argv);
  } catch (const console::ECommandLineError& error) {
    std::fputs(console::CommandLineErrorText(error.what()).c_str(), stderr);
    return 2;
  }
  if (!switches.ShowHelp && !switches.ShowVersion) return std::nullopt;
  const std::string answer =
      switches.ShowHelp ? console::UsageText(vintrel::system::ExecutableFolder(), console::LogFileBesideExecutable())
                        : console::VersionText();
  std::fputs(answer.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vintrel;
  console::TCommandLineSwitches switches;
  if (const std::optional<int> exitCode = ReadCommandLine(argc, argv, switches)) return *exitCode;

  std::signal(SIGPIPE, SIG_IGN);
  // First: every thread started later inherits the blocked quit signals, so
  // only the watcher's thread ever sees them.
  console::TQuitSignalWatcher quitSignals;

  dispatch::TServerSettings settings = dispatch::DefaultServerSettings();
  if (switches.Port) settings.Port = *switches.Port;
  if (switches.ListenAddress) settings.BindAddress = *switches.ListenAddress;
  // A network list that does not read is a mistake in how the program was
  // started: it is named and nothing starts.
  const auto readNetworks = [](const std::optional<std::string>& value, const std::string& source, auto& target) {
    if (!value) return true;
    try {
      target = dispatch::ParseTrustedProxies(*value);
      return true;
    } catch (const std::invalid_argument& error) {
      std::fputs(console::CommandLineErrorText(source + ": " + error.what()).c_str(), stderr);
      return false;
    }
  };
  if (!readNetworks(switches.TrustedProxies, switches.TrustedProxiesSource, settings.TrustedProxies) ||
      !readNetworks(switches.MetricsClients, switches.MetricsClientsSource, settings.MetricsClients)) {
    return 2;
  }
  try {
    // Read once here, so a bad value stops the start instead of every change.
    history::ProcessRetention();
  } catch (const std::invalid_argument& error) {
    std::fputs(console::CommandLineErrorText(error.what()).c_str(), stderr);
    return 2;
  }
  console::TServerLog log(console::LogFileBesideExecutable());
  host::BoundSqliteHeap();
  const auto openFileWarning = host::RaiseOpenFileLimit(settings.MaxLiveSessions + web::kDescriptorsBesideSessions);

  std::unique_ptr<host::TIWServerController> controller;
  console::TServerWindowOptions windowOptions;
  windowOptions.StartAddress = console::StartAddressFor(settings.Port, settings.BindAddress);
  windowOptions.Switches = switches;
  // Made before the server's threads start: with a terminal it sets the
  // character locale that ncurses needs.
  console::TServerWindow window(
      log, windowOptions,
      [&controller] { return controller ? static_cast<std::int64_t>(controller->Server().ActiveSessions()) : 0; },
      [&controller] { return controller ? static_cast<std::int64_t>(controller->Server().BytesSent()) : 0; },
      [&controller, rates = metrics::TTrafficRates()]() mutable {
        if (!controller) return console::TTrafficView{};
        const metrics::TTrafficSummary summary =
            rates.Update(controller->Server().Metrics().Figures(), std::chrono::steady_clock::now());
        return console::TTrafficView{summary.RequestsPerSecond,
                                     std::chrono::duration<double, std::milli>(summary.P99).count(),
                                     summary.ServerErrors};
      });

  try {
    host::TServerControllerOptions options;
    options.Log = [&log](const std::string& line) { log.Window(line); };
    options.LogError = [&log](const std::string& message) { log.Error(message); };
    controller = std::make_unique<host::TIWServerController>(settings, options);
  } catch (const std::exception& error) {
    // The configuration failed: no window, only the log file and the exit code.
    log.File(std::string("Error: ") + error.what());
    std::fprintf(stderr, "Error: %s\n", error.what());
    return 1;
  }

  if (openFileWarning) log.Window(*openFileWarning);
  {
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    if (const auto databaseWarning = host::DatabaseFileWarning(workingDirectory, system::ExecutableFolder())) {
      log.Warning(*databaseWarning);
    }
  }
  try {
    controller->Server().Start();
    ShowStartLines(log, controller->Server().Port());
  } catch (const std::exception& error) {
    log.Error(error.what());
    // On a terminal the window stays open without a listener until it is
    // closed. Without one nobody reads it: end with a failure, so that a
    // service manager can restart the program.
    if (!window.HasTerminal()) {
      log.StartEcho(stdout);
      return 1;
    }
  }

  quitSignals.SetHandler([&window] { window.RequestQuit(); });
  const int exitCode = window.Run();
  quitSignals.SetHandler(nullptr);
  controller->Server().Stop();  // stops listening, the timeout thread, and ends every session
  return exitCode;
}
