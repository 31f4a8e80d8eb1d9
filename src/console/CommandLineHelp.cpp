/*
 * Builds the texts printed for --version, for --help and for a refused command line. UsageText
 * pastes in the environment variable names from CommandLineSwitches.h, so the help follows those
 * constants. It uses the paths of the front end, the templates and the log file that the caller
 * passes, and shows the log as link and target when it is a symbolic link. The version comes from
 * VINTREL_VERSION; the build must define it or compilation stops.
 */
#include "console/CommandLineHelp.h"

#include <system_error>

#include "console/CommandLineSwitches.h"

#ifndef VINTREL_VERSION
#error "VINTREL_VERSION must be defined by the build"
#endif

namespace vintrel::console {
namespace {

// A link (as the package's log link into /var/log) is shown with its target.
std::string Shown(const std::filesystem::path& path) {
  // The error_code overloads keep a missing or unreadable path from throwing: is_symlink then
  // gives false, and the plain path is shown.
  std::error_code error;
  if (std::filesystem::is_symlink(path, error)) {
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    // When the link cannot be read, the code falls through to the path alone instead of printing
    // an arrow with no target.
    if (!error) return path.string() + " -> " + target.string();
  }
  return path.string();
}

}  // namespace

// Ends in a newline so the caller can write it as is.
std::string VersionText() { return std::string("vintrel ") + VINTREL_VERSION + "\n"; }

std::string UsageText(const std::filesystem::path& executableFolder, const std::filesystem::path& logFile) {
  // The first + after the literal text needs a std::string operand, because a literal plus a const
  // char* does not compile. From there on the chain is a std::string, which is why later constants
  // such as kReplyCacheBytesVariable are joined directly.
  const std::string port = kPortVariable;
  const std::string listen = kListenVariable;
  const std::string proxies = kTrustedProxiesVariable;
  const std::string metricsClients = kMetricsClientsVariable;
  // The padding after each variable name puts "as" at the same column as the switch descriptions
  // (column 28); for example, 2 spaces, then VINTREL_PORT's 12 characters, then 13 spaces. A name
  // too long for that column gets its description on the next line, so renaming a constant shifts
  // its row. The database path is relative to the working directory, while wwwroot and Templates
  // are shown under the executable's folder.
  return "Usage: vintrel [switch...]\n"
         "Serves the browser front end and its documents over plain HTTP.\n"
         "\n"
         "Switches:\n"
         "  --port N, --port=N       listen on TCP port N (1-65535); default 8888\n"
         "  --listen ADDRESS         listen on this numeric IPv4 or IPv6 address;\n"
         "                           default 0.0.0.0 (all IPv4 interfaces), :: for IPv6;\n"
         "                           a link-local one with its zone: fe80::1%eth0\n"
         "  --trusted-proxies LIST   comma-separated networks whose X-Forwarded-For\n"
         "                           header names the client; default 127.0.0.0/8,::1\n"
         "  --metrics-clients LIST   comma-separated networks of the clients that may\n"
         "                           read /$/metrics; default 127.0.0.0/8,::1\n"
         "  --reply-cache-bytes N    bytes of read replies kept while the database file\n"
         "                           is unchanged; 0 keeps none; default 67108864 (64 MiB)\n"
         "  --cluster-id N           cluster mode: this node's id (1 and up); node 1\n"
         "                           starts the cluster, the others join it\n"
         "  --cluster-address HOST:PORT\n"
         "                           this node's IPv4 address or host name and port:\n"
         "                           it listens there and the others reach it there\n"
         "  --cluster-join HOST:PORT[,HOST:PORT...]\n"
         "                           members a new node joins through (node 1 needs\n"
         "                           none); the members a command below asks\n"
         "  --cluster-dir PATH       the node's data folder, made (0700) if missing;\n"
         "                           default DataBase/cluster\n"
         "  --cluster-allow-wildcard let --cluster-address be 0.0.0.0: the cluster's\n"
         "                           port is plain, unauthenticated TCP\n"
         "  --cluster-status         show the cluster's nodes (id, address, role,\n"
         "                           leader) and exit\n"
         "  --cluster-remove ID      take node ID out of the cluster and exit\n"
         "  --cluster-transfer ID    hand the cluster's leadership to node ID and exit\n"
         "  -LaunchBrowser, /LaunchBrowser\n"
         "                           open the start address in a browser at start\n"
         "  -Minimize, /Minimize     start with the window minimised\n"
         "                           (these two in any case: /minimize works too)\n"
         "  -h, --help               show this text and exit\n"
         "  --version                show the version and exit\n"
         "\n"
         "Environment (a switch wins over its variable; empty counts as unset;\n"
         "--help and --version read none):\n"
         "  " + port + "             as --port\n"
         "  " + listen + "           as --listen\n"
         "  " + proxies + "  as --trusted-proxies\n"
         "  " + metricsClients + "  as --metrics-clients\n"
         "  " + kReplyCacheBytesVariable + "\n"
         "                           as --reply-cache-bytes\n"
         "  " + kClusterIdVariable + "       as --cluster-id\n"
         "  " + kClusterAddressVariable + "  as --cluster-address\n"
         "  " + kClusterJoinVariable + "     as --cluster-join\n"
         "  " + kClusterDirVariable + "      as --cluster-dir\n"
         "  " + kClusterAllowWildcardVariable + "\n"
         "                           1: as --cluster-allow-wildcard\n"
         "  VINTREL_HISTORY_DAYS     days the change history keeps an entry\n"
         "                           (1-36500); default 90\n"
         "  VINTREL_HISTORY_MAX_ENTRIES\n"
         "                           entries the change history keeps at most;\n"
         "                           default 100000\n"
         "\n"
         "Files:\n"
         "  DataBase/Mydata.db3      the database, below the working directory (not made;\n"
         "                           vintrel-make-demo-db FILE makes a demo one)\n"
         "  DataBase/cluster/        cluster mode: the node's data (--cluster-dir)\n"
         "  " + (executableFolder / "wwwroot").string() + "/\n"
         "                           the front end's files, beside the executable\n"
         "  " + (executableFolder / "Templates").string() + "/\n"
         "                           optional replacements of the error pages\n"
         "  " + Shown(logFile) + "\n"
         "                           the log file: errors (UTF-16LE, CR LF)\n"
         "\n"
         "With a terminal the server shows its window; without one its log lines go to\n"
         "standard output. SIGTERM or SIGINT stops it in order.\n";
}

// The reason comes right after the program name, and the second line points to --help; both end in
// a newline so the text prints whole.
std::string CommandLineErrorText(const std::string& reason) {
  return "vintrel: " + reason + "\nTry 'vintrel --help' for the switches and variables it reads.\n";
}

}  // namespace vintrel::console
