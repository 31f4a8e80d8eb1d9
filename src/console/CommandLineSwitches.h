#pragma once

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
// - "-h"/"--help" and "--version": answer and end without starting; the
//   variables are then not read, so a bad one cannot hide the help (a bad
//   switch is still refused).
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
