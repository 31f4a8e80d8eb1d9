#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vintrel::console {

// The environment variables that stand in for switches; a switch wins over
// its variable, and an empty variable counts as unset.
inline constexpr const char* kPortVariable = "VINTREL_PORT";
inline constexpr const char* kListenVariable = "VINTREL_LISTEN";
inline constexpr const char* kTrustedProxiesVariable = "VINTREL_TRUSTED_PROXIES";
inline constexpr const char* kMetricsClientsVariable = "VINTREL_METRICS_CLIENTS";
inline constexpr const char* kReplyCacheBytesVariable = "VINTREL_REPLY_CACHE_BYTES";
inline constexpr const char* kClusterIdVariable = "VINTREL_CLUSTER_ID";
inline constexpr const char* kClusterAddressVariable = "VINTREL_CLUSTER_ADDRESS";
inline constexpr const char* kClusterJoinVariable = "VINTREL_CLUSTER_JOIN";
inline constexpr const char* kClusterDirVariable = "VINTREL_CLUSTER_DIR";
inline constexpr const char* kClusterAllowWildcardVariable = "VINTREL_CLUSTER_ALLOW_WILDCARD";

// The one-shot membership commands: they ask the cluster, print the answer
// and end, without starting the server.
enum class EClusterCommand { None, Status, Remove, Transfer };

// The cluster's settings as the command line and the environment give them.
// Cluster mode is on when NodeId is given.
struct TClusterSwitches {
  std::optional<std::uint64_t> NodeId;  // 1 and up
  std::optional<std::string> Address;   // HOST:PORT: where this node listens, and where the others reach it
  std::string BindAddress;              // Address with its name looked up (numeric IPv4:PORT); cluster mode only
  std::vector<std::string> Join;        // HOST:PORT of members to join through (or to ask, for a command)
  std::optional<std::string> DataFolder;
  bool AllowWildcard = false;
  EClusterCommand Command = EClusterCommand::None;
  std::uint64_t CommandNode = 0;  // the node that --cluster-remove or --cluster-transfer names
};

// The program's command line, read in full before anything starts.
// - The window's switches "LaunchBrowser" and "Minimize": "-" or "/" in
//   front, any case.
// - "--port N" and "--listen ADDRESS" (or "--port=N", "--listen=ADDRESS"),
//   else VINTREL_PORT and VINTREL_LISTEN: the listener's port (1-65535) and
//   numeric IPv4 or IPv6 address (a link-local IPv6 one with its zone,
//   "fe80::1%eth0"; see ListenAddressProblem for what is refused). Unset,
//   the server settings' defaults hold.
// - "--trusted-proxies LIST", else VINTREL_TRUSTED_PROXIES: kept as given,
//   with where it came from; the server settings parse it. Likewise
//   "--metrics-clients LIST", else VINTREL_METRICS_CLIENTS.
// - "--reply-cache-bytes N", else VINTREL_REPLY_CACHE_BYTES: the budget of
//   the read replies kept while the database is unchanged, a whole number
//   of bytes (0 keeps none). Unset, the server settings' default holds.
// - "-h"/"--help" and "--version": answer and end without starting; the
//   variables are then not read, so a bad one cannot hide the help (a bad
//   switch is still refused).
// - Cluster mode: "--cluster-id N", "--cluster-address HOST:PORT",
//   "--cluster-join HOST:PORT[,HOST:PORT...]", "--cluster-dir PATH",
//   "--cluster-allow-wildcard", each else its VINTREL_CLUSTER_* variable
//   (VINTREL_CLUSTER_ALLOW_WILDCARD=1). Refused: an id that is not a
//   positive whole number; an address that ClusterAddressProblem refuses,
//   or, for the node's own, one whose name does not resolve to an IPv4
//   address, or the wildcard 0.0.0.0 without --cluster-allow-wildcard; an
//   id without an address; any cluster setting without an id.
// - "--cluster-status", "--cluster-remove ID", "--cluster-transfer ID": one
//   of them at most; it asks the members of --cluster-join (and
//   --cluster-address, when given), which it needs; of the variables it
//   reads only those two.
// Anything else, or a bad value, is refused with ECommandLineError: a
// mistyped switch must not leave a server running on its defaults.
struct TCommandLineSwitches {
  bool LaunchBrowser = false;
  bool Minimize = false;
  bool ShowHelp = false;
  bool ShowVersion = false;
  std::optional<unsigned short> Port;
  std::optional<std::string> ListenAddress;
  std::optional<std::string> TrustedProxies;
  std::string TrustedProxiesSource;  // the switch or variable it came from, for messages
  std::optional<std::string> MetricsClients;
  std::string MetricsClientsSource;
  std::optional<std::uint64_t> ReplyCacheBytes;
  TClusterSwitches Cluster;
};

// The message names the argument or variable and what is wrong with it.
class ECommandLineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An environment variable's value, or nothing when it is not set.
using TEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// arguments: the program's arguments without the program name. Without a
// lookup no environment variable is read.
TCommandLineSwitches ParseCommandLineSwitches(const std::vector<std::string>& arguments,
                                              const TEnvironmentLookup& environment = {});
// Reads the process's environment.
TCommandLineSwitches ParseCommandLineSwitches(int argc, const char* const argv[]);

}  // namespace vintrel::console
