/*
 * Tests ParseCommandLineSwitches, which turns an argument list and an environment lookup into
 * TCommandLineSwitches: window switches, port and listen address, help and version, proxy and
 * metrics lists, the reply cache budget and the cluster settings and commands. Most cases feed
 * variables through EnvironmentOf, a map-backed lookup, so the real environment plays no part; the
 * last test uses the argc/argv form with variables set by TScopedEnvironment. Table-driven cases
 * run in loops that label each failure with its arguments and variables. Refused input must throw
 * ECommandLineError, whose message need only start with the expected text.
 */
#include <gtest/gtest.h>

#include <net/if.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/CommandLineSwitches.h"
#include "support/ScopedEnvironment.h"

namespace vintrel::console {
namespace {

using TVariables = std::map<std::string, std::string>;

// Moves the map into the lambda so the lookup owns its copy and stays valid after the caller's map
// is gone; a name not in the map gives nullopt, meaning the variable is unset.
TEnvironmentLookup EnvironmentOf(TVariables variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    const auto found = variables.find(name);
    // A present but empty value is returned as "", so treating it as unset is left to the parser.
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Window switches match without regard to case, take "-" or "/" as prefix, may be combined, and a
// repeat changes nothing.
TEST(CommandLineSwitches, WindowSwitchesWithEitherPrefixInAnyCase) {
  struct Case {
    std::vector<std::string> arguments;
    bool launchBrowser;
    bool minimize;
  };
  // For example {"/Minimize", "-launchBROWSER"} sets both flags, and "-Minimize" twice still gives
  // just Minimize.
  const Case cases[] = {
      {{}, false, false},
      {{"-LaunchBrowser"}, true, false},
      {{"/launchbrowser"}, true, false},
      {{"-MINIMIZE"}, false, true},
      {{"/Minimize", "-launchBROWSER"}, true, true},
      {{"-Minimize", "-Minimize"}, false, true},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments);
    const TCommandLineSwitches switches = ParseCommandLineSwitches(c.arguments);
    EXPECT_EQ(switches.LaunchBrowser, c.launchBrowser) << label;
    EXPECT_EQ(switches.Minimize, c.minimize) << label;
    // No window switch may turn on help or version.
    EXPECT_FALSE(switches.ShowHelp || switches.ShowVersion) << label;
  }
}

// Port and listen address come from a switch or else from VINTREL_PORT and VINTREL_LISTEN; absent
// both, they stay nullopt.
TEST(CommandLineSwitches, PortAndListenAddressFromSwitchOrVariable) {
  struct Case {
    std::vector<std::string> arguments;
    TVariables variables;
    std::optional<unsigned short> port;
    std::optional<std::string> listen;
  };
  // "--port=080" gives 80, so a leading zero is read as decimal, and as the later switch it
  // replaces 65535. The numeric zone is built from the loopback interface's index on this host, so
  // the case depends on an interface named "lo".
  const Case cases[] = {
      {{}, {}, std::nullopt, std::nullopt},
      {{"--port", "8081"}, {}, 8081, std::nullopt},
      {{"--port=1"}, {}, 1, std::nullopt},
      {{"--port", "65535", "--port=080"}, {}, 80, std::nullopt},  // the last one counts
      {{"--listen", "127.0.0.1"}, {}, std::nullopt, "127.0.0.1"},
      {{"--listen=::"}, {}, std::nullopt, "::"},
      // A link-local address with its zone: the interface's name or number.
      {{"--listen", "fe80::1:2%lo", "-Minimize"}, {}, std::nullopt, "fe80::1:2%lo"},
      {{"--listen=fe80::1%" + std::to_string(::if_nametoindex("lo"))},
       {},
       std::nullopt,
       "fe80::1%" + std::to_string(::if_nametoindex("lo"))},
      {{}, {{"VINTREL_PORT", "9000"}, {"VINTREL_LISTEN", "::1"}}, 9000, "::1"},
      // The switch wins, even over a variable it would refuse.
      {{"--port=9001", "--listen=10.0.0.1"}, {{"VINTREL_PORT", "x"}, {"VINTREL_LISTEN", "y"}}, 9001, "10.0.0.1"},
      // An empty variable is unset (as `Environment=VINTREL_PORT=` leaves it).
      {{}, {{"VINTREL_PORT", ""}, {"VINTREL_LISTEN", ""}}, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments) + " " + ::testing::PrintToString(c.variables);
    // EnvironmentOf takes its map by value, so each case's variables are copied into the lookup.
    const TCommandLineSwitches switches = ParseCommandLineSwitches(c.arguments, EnvironmentOf(c.variables));
    // Port is an optional unsigned short, so nullopt means neither a switch nor a variable gave
    // one.
    EXPECT_EQ(switches.Port, c.port) << label;
    EXPECT_EQ(switches.ListenAddress, c.listen) << label;
  }
}

// Help and version flags, and the optional text settings whose presence matters even when empty.
TEST(CommandLineSwitches, HelpVersionAndTrustedProxies) {
  EXPECT_TRUE(ParseCommandLineSwitches({"-h"}).ShowHelp);
  EXPECT_TRUE(ParseCommandLineSwitches({"-Minimize", "--help"}).ShowHelp);
  EXPECT_TRUE(ParseCommandLineSwitches({"--version"}).ShowVersion);
  // The answer that explains the variables is not refused for a bad one;
  // a bad switch is still refused.
  const TVariables bad{{"VINTREL_PORT", "0"}, {"VINTREL_LISTEN", "224.0.0.1"}};
  // With only --help or --version, the bad VINTREL_PORT and VINTREL_LISTEN are not held against
  // the call, so the explanation stays reachable.
  EXPECT_TRUE(ParseCommandLineSwitches({"--help"}, EnvironmentOf(bad)).ShowHelp);
  EXPECT_TRUE(ParseCommandLineSwitches({"--version"}, EnvironmentOf(bad)).ShowVersion);
  // An explicit bad switch still throws even beside --help.
  EXPECT_THROW(ParseCommandLineSwitches({"--help", "--port=0"}, EnvironmentOf(bad)), ECommandLineError);
  EXPECT_EQ(ParseCommandLineSwitches({"--trusted-proxies", "10.0.0.0/8,::1"}).TrustedProxies, "10.0.0.0/8,::1");
  // "--trusted-proxies=" sets an empty string, which differs from nullopt when the switch is
  // absent.
  EXPECT_EQ(ParseCommandLineSwitches({"--trusted-proxies="}).TrustedProxies, "");
  EXPECT_EQ(ParseCommandLineSwitches({}).TrustedProxies, std::nullopt);
  // The metrics' clients: the switch wins over its variable.
  const TVariables clients{{"VINTREL_METRICS_CLIENTS", "10.0.0.0/8"}};
  EXPECT_EQ(ParseCommandLineSwitches({}, EnvironmentOf(clients)).MetricsClients, "10.0.0.0/8");
  // MetricsClientsSource names where the value came from: here the variable's name, because no
  // switch was given.
  EXPECT_EQ(ParseCommandLineSwitches({}, EnvironmentOf(clients)).MetricsClientsSource, "VINTREL_METRICS_CLIENTS");
  EXPECT_EQ(ParseCommandLineSwitches({"--metrics-clients=::1"}, EnvironmentOf(clients)).MetricsClients, "::1");
  // The kept replies' budget: the switch wins over its variable; 0 turns them off.
  const TVariables budget{{"VINTREL_REPLY_CACHE_BYTES", "1048576"}};
  EXPECT_EQ(ParseCommandLineSwitches({}).ReplyCacheBytes, std::nullopt);
  EXPECT_EQ(ParseCommandLineSwitches({}, EnvironmentOf(budget)).ReplyCacheBytes, 1048576u);
  // 0 is a valid budget here, unlike a port of 0, and the switch overrides the variable's 1048576.
  EXPECT_EQ(ParseCommandLineSwitches({"--reply-cache-bytes", "0"}, EnvironmentOf(budget)).ReplyCacheBytes, 0u);
}

// Each refused input must throw, and the message must name the offending switch or variable and
// its value.
TEST(CommandLineSwitches, RefusesUnknownArgumentsAndBadValuesNamingThem) {
  struct Case {
    std::vector<std::string> arguments;
    TVariables variables;
    std::string message;
  };
  const Case cases[] = {
      {{"--no-such"}, {}, "unknown switch '--no-such'"},
      {{"-Minimize", "--prot", "8881"}, {}, "unknown switch '--prot'"},
      // Window switches take one prefix and no value.
      {{"--Minimize"}, {}, "unknown switch '--Minimize'"},
      {{"\\Minimize"}, {}, "unexpected argument '\\Minimize'"},
      {{"-Minimized"}, {}, "unknown switch '-Minimized'"},
      {{"-Minimize=1"}, {}, "unknown switch '-Minimize=1'"},
      {{"-"}, {}, "unknown switch '-'"},
      {{"/"}, {}, "unknown switch '/'"},
      {{"--portal=1"}, {}, "unknown switch '--portal=1'"},
      {{"--help=yes"}, {}, "unknown switch '--help=yes'"},
      {{"-H"}, {}, "unknown switch '-H'"},
      {{"LaunchBrowser"}, {}, "unexpected argument 'LaunchBrowser': the program takes switches only"},
      {{""}, {}, "unexpected argument '': the program takes switches only"},
      {{"--port"}, {}, "--port needs a value"},
      {{"-Minimize", "--listen"}, {}, "--listen needs a value"},
      {{"--trusted-proxies"}, {}, "--trusted-proxies needs a value"},
      {{"--port", "0"}, {}, "--port: '0' is not a port number (1-65535)"},
      {{"--port=65536"}, {}, "--port: '65536' is not a port number (1-65535)"},
      {{"--port=99999999999999999999"}, {}, "--port: '99999999999999999999' is not a port number (1-65535)"},
      {{"--port="}, {}, "--port: '' is not a port number (1-65535)"},
      {{"--port", "-1"}, {}, "--port: '-1' is not a port number (1-65535)"},
      {{"--port", "+80"}, {}, "--port: '+80' is not a port number (1-65535)"},
      {{"--port", " 80"}, {}, "--port: ' 80' is not a port number (1-65535)"},
      {{"--port", "80x"}, {}, "--port: '80x' is not a port number (1-65535)"},
      {{"--port", "0x50"}, {}, "--port: '0x50' is not a port number (1-65535)"},
      {{"--port", "--listen"}, {}, "--port: '--listen' is not a port number (1-65535)"},
      {{}, {{"VINTREL_PORT", "http"}}, "VINTREL_PORT: 'http' is not a port number (1-65535)"},
      {{"--reply-cache-bytes", "64M"}, {}, "--reply-cache-bytes: '64M' is not a number of bytes"},
      {{"--reply-cache-bytes=-1"}, {}, "--reply-cache-bytes: '-1' is not a number of bytes"},
      {{}, {{"VINTREL_REPLY_CACHE_BYTES", "lots"}}, "VINTREL_REPLY_CACHE_BYTES: 'lots' is not a number of bytes"},
      {{"--listen", "localhost"}, {}, "--listen: 'localhost' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", "127.1"}, {}, "--listen: '127.1' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", "256.0.0.1"}, {}, "--listen: '256.0.0.1' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", "[::1]"}, {}, "--listen: '[::1]' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", "127.0.0.1:80"}, {}, "--listen: '127.0.0.1:80' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", std::string("127.0.0.1\0x", 11)}, {}, "--listen: '127.0.0.1"},
      {{}, {{"VINTREL_LISTEN", "any"}}, "VINTREL_LISTEN: 'any' is not a numeric IPv4 or IPv6 address"},
      {{"--listen", "1.2.3.4%lo"}, {}, "--listen: '1.2.3.4%lo' is not a numeric IPv4 or IPv6 address"},
      // Addresses a listener takes but no client can connect to.
      {{"--listen", "224.0.0.1"}, {}, "--listen: '224.0.0.1' is a multicast address: no client can connect to it"},
      {{"--listen=239.255.255.250"}, {}, "--listen: '239.255.255.250' is a multicast address"},
      {{"--listen", "255.255.255.255"}, {}, "--listen: '255.255.255.255' is the broadcast address"},
      {{"--listen", "ff02::1"}, {}, "--listen: 'ff02::1' is a multicast address"},
      {{"--listen", "ff02::1%lo"}, {}, "--listen: 'ff02::1%lo' is a multicast address"},
      {{"--listen", "::ffff:224.0.0.1"}, {}, "--listen: '::ffff:224.0.0.1' is a multicast address"},
      {{}, {{"VINTREL_LISTEN", "ff05::2"}}, "VINTREL_LISTEN: 'ff05::2' is a multicast address"},
      // Zones: needed by a link-local address, and only by one.
      {{"--listen", "fe80::1:2"},
       {},
       "--listen: 'fe80::1:2' is a link-local address: add its interface as a zone, such as fe80::1:2%eth0"},
      {{"--listen", "febf::1"}, {}, "--listen: 'febf::1' is a link-local address"},
      {{"--listen", "::1%lo"}, {}, "--listen: '::1%lo': only a link-local IPv6 address (fe80::/10) takes a zone"},
      {{"--listen", "fe80::1%no-such-if0"}, {}, "--listen: 'fe80::1%no-such-if0': this host has no network interface 'no-such-if0'"},
      {{"--listen", "fe80::1%"}, {}, "--listen: 'fe80::1%': this host has no network interface ''"},
      {{"--listen", "fe80::1%0"}, {}, "--listen: 'fe80::1%0': this host has no network interface '0'"},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments) + " " + ::testing::PrintToString(c.variables);
    try {
      ParseCommandLineSwitches(c.arguments, EnvironmentOf(c.variables));
      // Reached only if parsing did not throw, which makes the case fail.
      ADD_FAILURE() << label << " was taken";
    } catch (const ECommandLineError& error) {
      // starts_with lets a case give just the leading part of a long message.
      EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << label << ": " << error.what();
    }
  }
}

// Cluster settings come from switches or their VINTREL_CLUSTER_ variables, with each switch
// winning.
TEST(CommandLineSwitches, ClusterSettingsFromSwitchOrVariable) {
  struct Case {
    std::vector<std::string> arguments;
    TVariables variables;
    std::optional<std::uint64_t> id;
    std::string bind;
    std::vector<std::string> join;
    std::optional<std::string> folder;
  };
  // Sets every cluster variable; a wildcard value of "0" leaves wildcard binding refused.
  const TVariables all{{"VINTREL_CLUSTER_ID", "3"},
                       {"VINTREL_CLUSTER_ADDRESS", "127.0.0.1:9003"},
                       {"VINTREL_CLUSTER_JOIN", "127.0.0.1:9001,127.0.0.1:9002"},
                       {"VINTREL_CLUSTER_DIR", "/srv/cluster"},
                       {"VINTREL_CLUSTER_ALLOW_WILDCARD", "0"}};
  const Case cases[] = {
      {{}, {}, std::nullopt, "", {}, std::nullopt},
      {{"--cluster-id", "1", "--cluster-address", "127.0.0.1:9001"}, {}, 1, "127.0.0.1:9001", {}, std::nullopt},
      // A name is bound at its IPv4 address; blanks around the members go.
      {{"--cluster-id=2", "--cluster-address=localhost:9002", "--cluster-join", "127.0.0.1:9001, node1.example.org:9001"},
       {},
       2,
       "127.0.0.1:9002",
       {"127.0.0.1:9001", "node1.example.org:9001"},
       std::nullopt},
      {{}, all, 3, "127.0.0.1:9003", {"127.0.0.1:9001", "127.0.0.1:9002"}, "/srv/cluster"},
      // Each switch wins over its variable, even over one it would refuse.
      {{"--cluster-id", "18446744073709551615", "--cluster-address", "127.0.0.1:1", "--cluster-join=127.0.0.1:2",
        "--cluster-dir", "here"},
       {{"VINTREL_CLUSTER_ID", "x"}, {"VINTREL_CLUSTER_ADDRESS", "y"}, {"VINTREL_CLUSTER_JOIN", "z"},
        {"VINTREL_CLUSTER_DIR", ""}},
       18446744073709551615u,
       "127.0.0.1:1",
       {"127.0.0.1:2"},
       "here"},
      // Every interface, when allowed.
      {{"--cluster-id", "1", "--cluster-address", "0.0.0.0:9001", "--cluster-allow-wildcard"},
       {{"VINTREL_CLUSTER_ALLOW_WILDCARD", "0"}},
       1,
       "0.0.0.0:9001",
       {},
       std::nullopt},
      {{"--cluster-id", "1", "--cluster-address", "0.0.0.0:9001"},
       {{"VINTREL_CLUSTER_ALLOW_WILDCARD", "1"}},
       1,
       "0.0.0.0:9001",
       {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments) + " " + ::testing::PrintToString(c.variables);
    const TClusterSwitches cluster = ParseCommandLineSwitches(c.arguments, EnvironmentOf(c.variables)).Cluster;
    EXPECT_EQ(cluster.NodeId, c.id) << label;
    EXPECT_EQ(cluster.BindAddress, c.bind) << label;
    EXPECT_EQ(cluster.Join, c.join) << label;
    EXPECT_EQ(cluster.DataFolder, c.folder) << label;
    // Settings alone never select a cluster command.
    EXPECT_EQ(cluster.Command, EClusterCommand::None) << label;
  }
}

// A cluster command reads only the settings it needs, so bad server variables do not stop it.
TEST(CommandLineSwitches, ClusterCommandsReadOnlyWhereTheClusterIs) {
  // The server's own variables are not read, so a bad one does not stop a
  // command; the members may come from their variable.
  const TVariables server{{"VINTREL_PORT", "0"}, {"VINTREL_CLUSTER_ID", "x"}, {"VINTREL_CLUSTER_DIR", ""}};
  // VINTREL_PORT "0", a non-numeric id and an empty folder would all be refused in server mode,
  // but --cluster-status does not read them.
  TClusterSwitches cluster =
      ParseCommandLineSwitches({"--cluster-status", "--cluster-join", "127.0.0.1:9001"}, EnvironmentOf(server)).Cluster;
  EXPECT_EQ(cluster.Command, EClusterCommand::Status);
  EXPECT_EQ(cluster.Join, std::vector<std::string>{"127.0.0.1:9001"});
  // The node id is the switch's value; the members come from the variable, split at commas.
  cluster = ParseCommandLineSwitches({"--cluster-remove", "3"}, EnvironmentOf({{"VINTREL_CLUSTER_JOIN", "a:1,b:2"}})).Cluster;
  EXPECT_EQ(cluster.Command, EClusterCommand::Remove);
  EXPECT_EQ(cluster.CommandNode, 3u);
  EXPECT_EQ(cluster.Join, (std::vector<std::string>{"a:1", "b:2"}));
  // With a command, --cluster-address fills Address rather than BindAddress.
  cluster = ParseCommandLineSwitches({"--cluster-transfer=2", "--cluster-address", "127.0.0.1:9002"}).Cluster;
  EXPECT_EQ(cluster.Command, EClusterCommand::Transfer);
  EXPECT_EQ(cluster.CommandNode, 2u);
  EXPECT_EQ(cluster.Address, "127.0.0.1:9002");
}

// Cluster settings that could not run are refused, naming the switch or variable and the value.
TEST(CommandLineSwitches, RefusesClusterSettingsThatCannotWork) {
  struct Case {
    std::vector<std::string> arguments;
    TVariables variables;
    std::string message;
  };
  // Supplies a valid id so the checks that apply only in cluster mode are reached: a required
  // address, resolution and wildcard binding.
  const std::vector<std::string> node1{"--cluster-id", "1"};
  // Returns a copy of arguments with more appended, leaving node1 unchanged.
  const auto with = [](std::vector<std::string> arguments, const std::vector<std::string>& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // 18446744073709551616 is one past the largest 64-bit value, so it is refused as an overflow.
  // Addresses, join lists and wildcard settings given without --cluster-id are refused as a
  // half-made setup. The .invalid top-level domain never resolves, so the resolution failure is
  // the same on every host. Two commands in one call are refused.
  const Case cases[] = {
      {{"--cluster-id", "0"}, {}, "--cluster-id: '0' is not a node id (a whole number from 1)"},
      {{"--cluster-id", "-1"}, {}, "--cluster-id: '-1' is not a node id"},
      {{"--cluster-id", "1.5"}, {}, "--cluster-id: '1.5' is not a node id"},
      {{"--cluster-id", "18446744073709551616"}, {}, "--cluster-id: '18446744073709551616' is not a node id"},
      {{}, {{"VINTREL_CLUSTER_ID", "one"}}, "VINTREL_CLUSTER_ID: 'one' is not a node id"},
      {{"--cluster-id"}, {}, "--cluster-id needs a value"},
      {node1, {}, "--cluster-id needs --cluster-address HOST:PORT: the address this node listens on"},
      {{"--cluster-address", "127.0.0.1"}, {}, "--cluster-address: '127.0.0.1' is not HOST:PORT"},
      {{"--cluster-address", "127.0.0.1:0"}, {}, "--cluster-address: '127.0.0.1:0' is not HOST:PORT"},
      {{"--cluster-address", "127.0.0.1:65536"}, {}, "--cluster-address: '127.0.0.1:65536' is not HOST:PORT"},
      {{"--cluster-address", "[::1]:9001"}, {}, "--cluster-address: '[::1]:9001': the cluster engine of this system "
                                                "(dqlite 1.11) takes IPv4 addresses and host names only, not IPv6"},
      {{"--cluster-address", ":::9001"}, {}, "--cluster-address: ':::9001': the cluster engine"},
      {{"--cluster-address", "127.1:9001"}, {}, "--cluster-address: '127.1:9001': '127.1' is not a numeric IPv4 address"},
      {{"--cluster-address", "node_1:9001"}, {}, "--cluster-address: 'node_1:9001': 'node_1' is not a host name"},
      {{"--cluster-address", "-node:9001"}, {}, "--cluster-address: '-node:9001': '-node' is not a host name"},
      {with(node1, {"--cluster-address", "no-such-host.invalid:9001"}),
       {},
       "--cluster-address: 'no-such-host.invalid:9001': 'no-such-host.invalid' does not resolve to an IPv4 address"},
      {with(node1, {"--cluster-address", "0.0.0.0:9001"}),
       {},
       "--cluster-address: '0.0.0.0:9001' is every interface of this host. The cluster's port speaks plain, "
       "unauthenticated TCP"},
      {node1,
       {{"VINTREL_CLUSTER_ADDRESS", "0.0.0.0:9001"}, {"VINTREL_CLUSTER_ALLOW_WILDCARD", "0"}},
       "VINTREL_CLUSTER_ADDRESS: '0.0.0.0:9001' is every interface of this host"},
      {with(node1, {"--cluster-address", "127.0.0.1:9001"}),
       {{"VINTREL_CLUSTER_ALLOW_WILDCARD", "yes"}},
       "VINTREL_CLUSTER_ALLOW_WILDCARD: 'yes' is neither 1 nor 0"},
      {{"--cluster-join", "127.0.0.1:9001,,127.0.0.1:9002"},
       {},
       "--cluster-join: '127.0.0.1:9001,,127.0.0.1:9002' has an empty entry"},
      {{"--cluster-join", "127.0.0.1:9001,node1"}, {}, "--cluster-join: 'node1' is not HOST:PORT"},
      {{}, {{"VINTREL_CLUSTER_JOIN", "x:y"}}, "VINTREL_CLUSTER_JOIN: 'x:y' is not HOST:PORT"},
      {{"--cluster-dir="}, {}, "--cluster-dir: the folder is empty"},
      // Cluster settings without cluster mode: a half-made setup, not the file mode.
      {{"--cluster-address", "127.0.0.1:9001"}, {}, "--cluster-address (or its variable) is a cluster setting: give "
                                                    "--cluster-id N too"},
      {{}, {{"VINTREL_CLUSTER_JOIN", "127.0.0.1:9001"}}, "--cluster-join (or its variable) is a cluster setting"},
      {{"--cluster-allow-wildcard"}, {}, "--cluster-allow-wildcard (or its variable) is a cluster setting"},
      // The commands.
      {{"--cluster-status"}, {}, "--cluster-status needs the cluster's members: --cluster-join HOST:PORT"},
      {{"--cluster-status", "--cluster-remove", "2", "--cluster-join", "a:1"},
       {},
       "--cluster-status and --cluster-remove: give one command at a time"},
      {{"--cluster-remove", "0"}, {}, "--cluster-remove: '0' is not a node id"},
      {{"--cluster-transfer"}, {}, "--cluster-transfer needs a value"},
      {{"--cluster-status=yes"}, {}, "unknown switch '--cluster-status=yes'"},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments) + " " + ::testing::PrintToString(c.variables);
    try {
      ParseCommandLineSwitches(c.arguments, EnvironmentOf(c.variables));
      ADD_FAILURE() << label << " was taken";
    } catch (const ECommandLineError& error) {
      // Only the message's prefix is compared, as in the earlier table.
      EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << label << ": " << error.what();
    }
  }
}

// The argc/argv overload reads the real process environment.
TEST(CommandLineSwitches, ArgvFormSkipsTheProgramNameAndReadsTheEnvironment) {
  const testing::TScopedEnvironment port("VINTREL_PORT", "8123");
  // nullopt removes VINTREL_LISTEN for the test's scope, so a value already set on the machine
  // cannot leak in.
  const testing::TScopedEnvironment listen("VINTREL_LISTEN", std::nullopt);
  // No program name is placed first, so "-Minimize" occupies argv[0].
  const char* argv[] = {"-Minimize", "/LaunchBrowser"};
  // argv[0] is skipped as the program name, so only "/LaunchBrowser" is parsed; this is why
  // Minimize stays false below.
  const TCommandLineSwitches switches = ParseCommandLineSwitches(2, argv);
  EXPECT_TRUE(switches.LaunchBrowser);
  EXPECT_FALSE(switches.Minimize);
  // 8123 comes from the VINTREL_PORT set above.
  EXPECT_EQ(switches.Port, 8123);
  EXPECT_EQ(switches.ListenAddress, std::nullopt);
}

}  // namespace
}  // namespace vintrel::console
