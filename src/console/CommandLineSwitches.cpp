/*
 * Turns the program's arguments and environment into TCommandLineSwitches in two passes. First
 * TArgumentReader walks the arguments left to right; each switch is parsed and checked as it is
 * met, a repeated switch overwrites the earlier one, and any error throws ECommandLineError. Then,
 * unless help or version was asked for, variables fill only the fields that no switch set. The
 * join and address variables come first because the cluster commands need them, and a command
 * returns there. Otherwise the server's variables and the rest of the cluster variables follow,
 * and CheckClusterMode checks the whole cluster setup and resolves the node's address.
 */
#include "console/CommandLineSwitches.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <limits>
#include <string_view>

#include "console/ClusterAddress.h"
#include "console/ListenAddress.h"
#include "text/TextUtil.h"
#include "text/WholeNumber.h"

namespace vintrel::console {
namespace {

using text::EqualsIgnoreCase;

// A window switch: "-" or "/" and the name in any case, as the window has
// always taken them.
bool IsWindowSwitch(std::string_view argument, std::string_view name) {
  // The size check keeps a bare "-" or "/" from matching; the comparison ignores case, so
  // "/minimize" and "-LAUNCHBROWSER" both count.
  return argument.size() > 1 && (argument.front() == '-' || argument.front() == '/') &&
         EqualsIgnoreCase(argument.substr(1), name);
}

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// source: the switch or variable the text came from, for the message.
unsigned short ParsePort(std::string_view text, std::string_view source) {
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign or blanks for an unsigned value and refuses empty text. stop != end
  // refuses trailing text such as "80x", and an overflow of unsigned sets error. "70000" parses
  // but fails the 65535 limit, and 0 fails the lower one.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 1 || value > std::numeric_limits<unsigned short>::max()) {
    throw ECommandLineError(std::string(source) + ": " + Quoted(text) + " is not a port number (1-65535)");
  }
  return static_cast<unsigned short>(value);
}

std::uint64_t ParseByteCount(std::string_view text, std::string_view source) {
  // 0 passes here, since it turns the reply cache off; only text that ParseWholeNumber refuses is
  // an error.
  const std::optional<std::uint64_t> bytes = text::ParseWholeNumber<std::uint64_t>(text);
  if (!bytes) {
    throw ECommandLineError(std::string(source) + ": " + Quoted(text) +
                            " is not a number of bytes (a whole number; 0 turns the kept replies off)");
  }
  return *bytes;
}

std::string ParseListenAddress(std::string_view text, std::string_view source) {
  if (const std::optional<std::string> problem = ListenAddressProblem(text)) {
    throw ECommandLineError(std::string(source) + ": " + *problem);
  }
  return std::string(text);
}

std::uint64_t ParseNodeId(std::string_view text, std::string_view source) {
  const std::optional<std::uint64_t> id = text::ParseWholeNumber<std::uint64_t>(text);
  // 0 is refused because node ids start at 1; the same check serves --cluster-id and the node
  // named by --cluster-remove and --cluster-transfer.
  if (!id || *id == 0) {
    throw ECommandLineError(std::string(source) + ": " + Quoted(text) + " is not a node id (a whole number from 1)");
  }
  return *id;
}

std::string ParseClusterAddress(std::string_view text, std::string_view source) {
  if (const std::optional<std::string> problem = ClusterAddressProblem(text)) {
    throw ECommandLineError(std::string(source) + ": " + *problem);
  }
  return std::string(text);
}

// "HOST:PORT,HOST:PORT...", blanks around an entry allowed.
std::vector<std::string> ParseClusterMembers(std::string_view text, std::string_view source) {
  std::vector<std::string> members;
  for (std::size_t start = 0;;) {
    // The same clamp as in the host-name check lets the last entry end without a comma. For
    // example "a:1, b:2" gives "a:1", then " b:2" trimmed to "b:2". An empty text or a trailing
    // comma leaves an empty entry, which is refused.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view entry = text::TrimSpaces(text.substr(start, comma - start));
    if (entry.empty()) {
      throw ECommandLineError(std::string(source) + ": " + Quoted(text) +
                              " has an empty entry; give HOST:PORT[,HOST:PORT...]");
    }
    // Entries are kept in the given order, and duplicates are kept too.
    members.push_back(ParseClusterAddress(entry, source));
    if (comma == text.size()) return members;
    start = comma + 1;
  }
}

std::string ParseClusterFolder(std::string_view text, std::string_view source) {
  // Only emptiness and NUL are checked here; the folder need not exist yet.
  if (text.empty()) throw ECommandLineError(std::string(source) + ": the folder is empty");
  if (text.find('\0') != std::string_view::npos) throw ECommandLineError(std::string(source) + ": the folder holds a NUL");
  return std::string(text);
}

bool ParseOnOff(std::string_view text, std::string_view source) {
  // Only the exact texts "1" and "0" are taken; "true", "yes" or " 1" are refused.
  if (text == "1") return true;
  if (text == "0") return false;
  throw ECommandLineError(std::string(source) + ": " + Quoted(text) + " is neither 1 nor 0");
}

// Reads the arguments one by one; a switch that takes a value takes the
// text after "=" or else the next argument.
class TArgumentReader {
 public:
  explicit TArgumentReader(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  bool AtEnd() const { return next_ == arguments_.size(); }

  // Moves to the next argument and returns it whole.
  std::string_view Take() { return arguments_[next_++]; }

  // When `argument` is the long switch `name` ("--port" or "--port=..."),
  // returns its value; nothing when it is another argument.
  std::optional<std::string_view> ValueOf(std::string_view argument, std::string_view name) {
    // A prefix match alone would also catch "--portal". The rest is then "al", and the checks
    // below turn that into nothing, so the argument falls through to the unknown-switch branch.
    if (!argument.starts_with(name)) return std::nullopt;
    const std::string_view rest = argument.substr(name.size());
    if (rest.starts_with('=')) return rest.substr(1);
    if (!rest.empty()) return std::nullopt;
    // The next argument is taken whatever it looks like. For example "--port --help" reads
    // "--help" as the port, and ParsePort refuses it.
    if (AtEnd()) throw ECommandLineError(std::string(name) + " needs a value");
    return Take();
  }

 private:
  // Held by reference, so the vector must outlive the reader; ParseCommandLineSwitches uses the
  // reader only within its own call.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
};

// The value of an environment variable that is set and not empty.
std::optional<std::string> Variable(const TEnvironmentLookup& environment, const char* name) {
  // With an empty lookup, which is the default argument, no variable is read at all.
  if (!environment) return std::nullopt;
  std::optional<std::string> value = environment(name);
  // An empty value counts as unset, so "VINTREL_PORT=" leaves the port to its default.
  if (value && value->empty()) return std::nullopt;
  return value;
}

const char* CommandSwitch(EClusterCommand command) {
  switch (command) {
    case EClusterCommand::Status: return "--cluster-status";
    case EClusterCommand::Remove: return "--cluster-remove";
    case EClusterCommand::Transfer: return "--cluster-transfer";
    case EClusterCommand::None: break;
  }
  // Reached only for None, which never gets here: the messages that call this run only when a
  // command is set.
  return "";
}

void TakeCommand(TClusterSwitches& cluster, EClusterCommand command, std::uint64_t node) {
  // Repeating the same command is accepted and the later node wins; for example "--cluster-remove
  // 2 --cluster-remove 3" names node 3. Two different commands are refused.
  if (cluster.Command != EClusterCommand::None && cluster.Command != command) {
    throw ECommandLineError(std::string(CommandSwitch(cluster.Command)) + " and " + CommandSwitch(command) +
                            ": give one command at a time");
  }
  cluster.Command = command;
  cluster.CommandNode = node;
}

// The cluster settings' variables beyond the two that commands read too.
void ReadClusterVariables(TClusterSwitches& cluster, const TEnvironmentLookup& environment, bool allowWildcardGiven) {
  // Each variable applies only when its switch left the field unset.
  if (!cluster.NodeId) {
    if (const auto id = Variable(environment, kClusterIdVariable)) cluster.NodeId = ParseNodeId(*id, kClusterIdVariable);
  }
  if (!cluster.DataFolder) {
    if (const auto folder = Variable(environment, kClusterDirVariable)) {
      cluster.DataFolder = ParseClusterFolder(*folder, kClusterDirVariable);
    }
  }
  // AllowWildcard alone cannot show whether the switch was given, because false is its default.
  // The flag lets the switch win, so that a variable set to 0 cannot undo it.
  if (!allowWildcardGiven) {
    if (const auto allow = Variable(environment, kClusterAllowWildcardVariable)) {
      cluster.AllowWildcard = ParseOnOff(*allow, kClusterAllowWildcardVariable);
    }
  }
}

// The settings together: what cluster mode needs, and nothing of it
// without cluster mode (a half-made setup must not pass for the file mode).
void CheckClusterMode(TClusterSwitches& cluster, const std::string& addressSource) {
  if (!cluster.NodeId) {
    // Names the first stray setting in a fixed order: address, join, folder, wildcard.
    const char* stray = cluster.Address              ? "--cluster-address"
                        : !cluster.Join.empty()       ? "--cluster-join"
                        : cluster.DataFolder          ? "--cluster-dir"
                        : cluster.AllowWildcard       ? "--cluster-allow-wildcard"
                                                      : nullptr;
    if (stray) {
      throw ECommandLineError(std::string(stray) + " (or its variable) is a cluster setting: give --cluster-id N " +
                              "too for cluster mode, or leave it out");
    }
    // No id and no cluster setting means file mode, with nothing to resolve.
    return;
  }
  if (!cluster.Address) {
    throw ECommandLineError("--cluster-id needs --cluster-address HOST:PORT: the address this node listens on, "
                            "where the other nodes reach it");
  }
  try {
    // The lookup happens while the command line is read, so a name that does not resolve stops the
    // program before it starts.
    const TClusterBindAddress bind = ResolveClusterBindAddress(*cluster.Address);
    if (bind.Wildcard && !cluster.AllowWildcard) {
      throw ECommandLineError(
          addressSource + ": " + Quoted(*cluster.Address) +
          " is every interface of this host. The cluster's port speaks plain, unauthenticated TCP (anyone who "
          "reaches it can read and change the data), so the node listens only on the address given: give this "
          "node's own address, the one the other nodes reach it at (and keep others out with a firewall), or add "
          "--cluster-allow-wildcard");
    }
    cluster.BindAddress = bind.Address;
  } catch (const std::invalid_argument& error) {
    // Resolver refusals arrive as std::invalid_argument and are rethrown naming the switch or
    // variable the address came from. The ECommandLineError thrown inside the try is not an
    // invalid_argument, so it passes through untouched.
    throw ECommandLineError(addressSource + ": " + error.what());
  }
}

}  // namespace

TCommandLineSwitches ParseCommandLineSwitches(const std::vector<std::string>& arguments,
                                              const TEnvironmentLookup& environment) {
  TCommandLineSwitches switches;
  // Records whether the switch itself was seen, for ReadClusterVariables.
  bool allowWildcardGiven = false;
  TArgumentReader reader(arguments);
  while (!reader.AtEnd()) {
    const std::string_view argument = reader.Take();
    if (IsWindowSwitch(argument, "LaunchBrowser")) {
      switches.LaunchBrowser = true;
    } else if (IsWindowSwitch(argument, "Minimize")) {
      switches.Minimize = true;
    } else if (argument == "-h" || argument == "--help") {
      switches.ShowHelp = true;
    } else if (argument == "--version") {
      switches.ShowVersion = true;
    } else if (const auto port = reader.ValueOf(argument, "--port")) {
      switches.Port = ParsePort(*port, "--port");
    } else if (const auto address = reader.ValueOf(argument, "--listen")) {
      switches.ListenAddress = ParseListenAddress(*address, "--listen");
    } else if (const auto proxies = reader.ValueOf(argument, "--trusted-proxies")) {
      switches.TrustedProxies = std::string(*proxies);
      switches.TrustedProxiesSource = "--trusted-proxies";
    } else if (const auto clients = reader.ValueOf(argument, "--metrics-clients")) {
      switches.MetricsClients = std::string(*clients);
      switches.MetricsClientsSource = "--metrics-clients";
    } else if (const auto bytes = reader.ValueOf(argument, "--reply-cache-bytes")) {
      switches.ReplyCacheBytes = ParseByteCount(*bytes, "--reply-cache-bytes");
    } else if (const auto id = reader.ValueOf(argument, "--cluster-id")) {
      switches.Cluster.NodeId = ParseNodeId(*id, "--cluster-id");
    } else if (const auto nodeAddress = reader.ValueOf(argument, "--cluster-address")) {
      switches.Cluster.Address = ParseClusterAddress(*nodeAddress, "--cluster-address");
    } else if (const auto members = reader.ValueOf(argument, "--cluster-join")) {
      switches.Cluster.Join = ParseClusterMembers(*members, "--cluster-join");
    } else if (const auto folder = reader.ValueOf(argument, "--cluster-dir")) {
      switches.Cluster.DataFolder = ParseClusterFolder(*folder, "--cluster-dir");
    } else if (argument == "--cluster-allow-wildcard") {
      switches.Cluster.AllowWildcard = true;
      allowWildcardGiven = true;
    } else if (argument == "--cluster-status") {
      TakeCommand(switches.Cluster, EClusterCommand::Status, 0);
    } else if (const auto removed = reader.ValueOf(argument, "--cluster-remove")) {
      TakeCommand(switches.Cluster, EClusterCommand::Remove, ParseNodeId(*removed, "--cluster-remove"));
    } else if (const auto newLeader = reader.ValueOf(argument, "--cluster-transfer")) {
      TakeCommand(switches.Cluster, EClusterCommand::Transfer, ParseNodeId(*newLeader, "--cluster-transfer"));
    } else if (argument.starts_with('-') || argument.starts_with('/')) {
      throw ECommandLineError("unknown switch " + Quoted(argument));
    } else {
      throw ECommandLineError("unexpected argument " + Quoted(argument) + ": the program takes switches only");
    }
  }
  // The answer to --help or --version needs nothing of the environment: a
  // bad variable must not hide the help that explains it.
  if (switches.ShowHelp || switches.ShowVersion) return switches;
  // From here on, variables fill only what no switch set; the join list and the address are read
  // first because the commands need them.
  TClusterSwitches& cluster = switches.Cluster;
  if (cluster.Join.empty()) {
    if (const auto members = Variable(environment, kClusterJoinVariable)) {
      cluster.Join = ParseClusterMembers(*members, kClusterJoinVariable);
    }
  }
  // Set to the variable's name before it is known whether the variable is set. When neither the
  // switch nor the variable gives an address, CheckClusterMode throws its own message and never
  // reads this.
  std::string addressSource = "--cluster-address";
  if (!cluster.Address) {
    addressSource = kClusterAddressVariable;
    if (const auto address = Variable(environment, kClusterAddressVariable)) {
      cluster.Address = ParseClusterAddress(*address, kClusterAddressVariable);
    }
  }
  // A command needs no more than where the cluster is; the server's own
  // settings are not its business.
  if (cluster.Command != EClusterCommand::None) {
    if (cluster.Join.empty() && !cluster.Address) {
      throw ECommandLineError(std::string(CommandSwitch(cluster.Command)) +
                              " needs the cluster's members: --cluster-join HOST:PORT[,HOST:PORT...]");
    }
    // Returns before the server's variables are read, so a bad VINTREL_PORT cannot stop a command.
    // ReadClusterVariables and CheckClusterMode do not run either, so no --cluster-id is needed
    // and no address is looked up.
    return switches;
  }
  if (!switches.Port) {
    if (const auto port = Variable(environment, kPortVariable)) switches.Port = ParsePort(*port, kPortVariable);
  }
  if (!switches.ListenAddress) {
    if (const auto address = Variable(environment, kListenVariable)) {
      switches.ListenAddress = ParseListenAddress(*address, kListenVariable);
    }
  }
  if (!switches.TrustedProxies) {
    if (const auto proxies = Variable(environment, kTrustedProxiesVariable)) {
      // Kept unparsed; the Source field carries the variable's name for the messages of the later
      // parse.
      switches.TrustedProxies = *proxies;
      switches.TrustedProxiesSource = kTrustedProxiesVariable;
    }
  }
  if (!switches.MetricsClients) {
    if (const auto clients = Variable(environment, kMetricsClientsVariable)) {
      switches.MetricsClients = *clients;
      switches.MetricsClientsSource = kMetricsClientsVariable;
    }
  }
  if (!switches.ReplyCacheBytes) {
    if (const auto bytes = Variable(environment, kReplyCacheBytesVariable)) {
      switches.ReplyCacheBytes = ParseByteCount(*bytes, kReplyCacheBytesVariable);
    }
  }
  // Runs after every switch is read and before CheckClusterMode, which judges the combined
  // settings.
  ReadClusterVariables(cluster, environment, allowWildcardGiven);
  CheckClusterMode(cluster, addressSource);
  return switches;
}

TCommandLineSwitches ParseCommandLineSwitches(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  // Starts at 1 to skip the program name, which the other overload does not expect.
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  // Unlike the other overload's default, this lookup reads the process's real environment; an
  // empty value is filtered out later by Variable.
  return ParseCommandLineSwitches(arguments, [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace vintrel::console
