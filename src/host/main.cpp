#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "cluster/ClusterClient.h"
#include "clusternode/ClusterJoin.h"
#include "clusternode/ClusterNode.h"
#include "clusternode/ClusterSettings.h"
#include "clusternode/DataFolder.h"
#include "clusternode/MembershipCommands.h"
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

// A membership command: asks the cluster, answers, and ends the program.
int RunClusterCommand(const vintrel::console::TClusterSwitches& switches) {
  using namespace vintrel;
  cluster::TClusterAddresses members;
  if (switches.Address) members.nodes.push_back(*switches.Address);
  members.nodes.insert(members.nodes.end(), switches.Join.begin(), switches.Join.end());
  switch (switches.Command) {
    case console::EClusterCommand::Status: return clusternode::ShowClusterStatus(members, std::cout, std::cerr);
    case console::EClusterCommand::Remove:
      return clusternode::RemoveClusterNode(members, switches.CommandNode, std::cout, std::cerr);
    case console::EClusterCommand::Transfer:
      return clusternode::TransferClusterLeadership(members, switches.CommandNode, std::cout, std::cerr);
    case console::EClusterCommand::None: break;
  }
  return 2;
}

// Cluster mode's settings with its data folder made and checked. Returns
// the exit status when the program must not start (2: the folder cannot be
// used, or a new node has no way into the cluster).
std::optional<int> ReadClusterSettings(const vintrel::console::TClusterSwitches& switches,
                                       vintrel::clusternode::TClusterSettings& settings, bool& joins) {
  using namespace vintrel;
  settings.NodeId = *switches.NodeId;
  settings.Address = *switches.Address;
  settings.BindAddress = switches.BindAddress;
  settings.Join = switches.Join;
  if (switches.DataFolder) settings.DataFolder = *switches.DataFolder;
  try {
    const clusternode::TDataFolderState folder = clusternode::ReadDataFolderState(settings.DataFolder);
    // Node 1 starts the cluster from an empty folder; any other joins it.
    joins = settings.NodeId != 1 && (folder.Empty || folder.JoinPending);
    if (joins && settings.Join.empty()) {
      std::fputs(console::CommandLineErrorText(
                     "node " + std::to_string(settings.NodeId) + " is not yet a member of a cluster (its data folder '" +
                     settings.DataFolder.string() + "' is new) and has no way into one: give --cluster-join " +
                     "HOST:PORT of a member (only node 1 starts a new cluster)")
                     .c_str(),
                 stderr);
      return 2;
    }
    clusternode::PrepareDataFolder(settings.DataFolder);
  } catch (const clusternode::EDataFolderError& error) {
    std::fputs(console::CommandLineErrorText(error.what()).c_str(), stderr);
    return 2;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vintrel;
  console::TCommandLineSwitches switches;
  if (const std::optional<int> exitCode = ReadCommandLine(argc, argv, switches)) return *exitCode;
  if (switches.Cluster.Command != console::EClusterCommand::None) {
    std::signal(SIGPIPE, SIG_IGN);
    return RunClusterCommand(switches.Cluster);
  }
  std::optional<clusternode::TClusterSettings> clusterSettings;
  bool clusterJoin = false;
  if (switches.Cluster.NodeId) {
    clusterSettings.emplace();
    if (const auto exitCode = ReadClusterSettings(switches.Cluster, *clusterSettings, clusterJoin)) return *exitCode;
  }

  std::signal(SIGPIPE, SIG_IGN);
  // First: every thread started later inherits the blocked quit signals, so
  // only the watcher's thread ever sees them.
  console::TQuitSignalWatcher quitSignals;

  dispatch::TServerSettings settings = dispatch::DefaultServerSettings();
  if (switches.Port) settings.Port = *switches.Port;
  if (switches.ListenAddress) settings.BindAddress = *switches.ListenAddress;
  if (switches.ReplyCacheBytes) settings.ReplyCacheBytes = static_cast<std::size_t>(*switches.ReplyCacheBytes);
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
    options.Cluster = clusterSettings;
    controller = std::make_unique<host::TIWServerController>(settings, options);
  } catch (const std::exception& error) {
    // The configuration failed: no window, only the log file and the exit code.
    log.File(std::string("Error: ") + error.what());
    std::fprintf(stderr, "Error: %s\n", error.what());
    return 1;
  }

  if (openFileWarning) log.Window(*openFileWarning);
  // In cluster mode the data is the cluster's: no file to warn about.
  if (!clusterSettings) {
    std::error_code error;
    const std::filesystem::path workingDirectory = std::filesystem::current_path(error);
    if (const auto databaseWarning = host::DatabaseFileWarning(workingDirectory, system::ExecutableFolder())) {
      log.Warning(*databaseWarning);
    }
  }
  // Cluster mode: the node runs before the server takes requests, and
  // after it has answered its last one.
  std::unique_ptr<clusternode::TClusterNode> clusterNode;
  std::unique_ptr<clusternode::TClusterJoin> clusterJoining;
  if (clusterSettings) {
    try {
      if (clusterJoin) clusternode::MarkJoinPending(clusterSettings->DataFolder);
      clusterNode = std::make_unique<clusternode::TClusterNode>(clusterSettings->NodeId, clusterSettings->Address,
                                                                clusterSettings->BindAddress,
                                                                clusterSettings->DataFolder);
      clusterNode->Start();
    } catch (const std::exception& error) {
      log.File(std::string("Error: ") + error.what());
      std::fprintf(stderr, "Error: %s\n", error.what());
      return 1;
    }
    log.Window("Cluster node " + std::to_string(clusterSettings->NodeId) + " is active on " + clusterSettings->Address +
               (clusterJoin ? "; it joins the cluster" : ""));
    if (clusterJoin) {
      clusterJoining = std::make_unique<clusternode::TClusterJoin>(
          *clusterSettings, [&log](const std::string& line) { log.Window(line); },
          [&log](const std::string& line) { log.Warning(line); });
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
  clusterJoining.reset();
  if (clusterNode) clusterNode->Stop();
  return exitCode;
}
