/*
 * Turns the tool's command line into TClusterDataOptions. The first word picks load, dump or help,
 * and the loop then takes --cluster, --force and one path in any order. The value of --cluster is
 * split at commas, and each address is checked as host:port before it is kept. Bad input throws
 * std::invalid_argument, whose text main prints above the usage text.
 */
#include "clusterdata/ClusterDataOptions.h"

#include <optional>
#include <stdexcept>

#include "text/WholeNumber.h"

namespace vintrel::clusterdata {

namespace {

// "host:port": a name or an IPv4 address (the engine's nodes listen on no
// other), port 1-65535.
void CheckNodeAddress(const std::string& address) {
  // The port is everything after the first colon, and an address with no colon has no port, so it
  // is refused.
  const std::size_t colon = address.find(':');
  const auto port =
      colon == std::string::npos ? std::nullopt : text::ParseWholeNumber<unsigned>(address.substr(colon + 1));
  // For example, "db1:5432" passes, while ":5432" (empty host), "db1:0", "db1:70000" and
  // "[::1]:5432" are refused.
  if (colon == 0 || !port || *port == 0 || *port > 65535 || address.find_first_of("[]") != std::string::npos) {
    throw std::invalid_argument("--cluster takes HOST:PORT[,HOST:PORT...], not '" + address + "'");
  }
}

// Every comma ends a piece, even when the piece is empty. So "a:1,,b:2" or a trailing comma yields
// an empty address, which has no colon and is refused.
std::vector<std::string> ParseNodeList(const std::string& text) {
  std::vector<std::string> nodes;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string address = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    CheckNodeAddress(address);
    nodes.push_back(address);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return nodes;
}

}  // namespace

std::string ClusterDataUsage() {
  return "Usage: vintrel-cluster-data load --cluster HOST:PORT[,HOST:PORT...] FILE\n"
         "       vintrel-cluster-data dump --cluster HOST:PORT[,HOST:PORT...] [--force] FOLDER\n"
         "load copies the SQLite database FILE (tables, rows, indexes, views,\n"
         "triggers) and the history in History.db3 beside it, if there is one, into\n"
         "the cluster's database Mydata.db3, which must be empty.\n"
         "dump writes the cluster's database to FOLDER as Mydata.db3 and History.db3,\n"
         "the files the server uses without a cluster; existing files are replaced\n"
         "only with --force.\n"
         "--cluster names nodes of the cluster; the tool asks them for the leader.\n";
}

TClusterDataOptions ParseClusterDataOptions(const std::vector<std::string>& args) {
  TClusterDataOptions options;
  if (args.empty()) throw std::invalid_argument("no command given");
  const std::string& command = args[0];
  // Help as the first word returns the default options, whose command is Help, so no --cluster or
  // path is needed.
  if (command == "--help" || command == "-h" || command == "help") return options;
  if (command == "load") {
    options.command = TClusterDataCommand::Load;
  } else if (command == "dump") {
    options.command = TClusterDataCommand::Dump;
  } else {
    throw std::invalid_argument("unknown command " + command);
  }

  bool pathGiven = false;
  bool nodesGiven = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name = arg;
    std::optional<std::string> value;
    // The "--name=value" form is split at its first '='. The value then counts as given, so
    // takeValue does not consume the next argument. An argument without a leading "--" stays
    // whole, even with '=' in it.
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      name = arg.substr(0, arg.find('='));
      value = arg.substr(arg.find('=') + 1);
    }
    // Without an inline value, takes the next argument and advances i so that the loop skips it;
    // at the end of the list it throws.
    auto takeValue = [&]() -> std::string {
      if (value) return *value;
      if (i + 1 >= args.size()) throw std::invalid_argument(name + " needs a value");
      return args[++i];
    };

    // --help anywhere after the command ends parsing at once, before any missing --cluster or path
    // is checked.
    if (name == "--help" || name == "-h") {
      options.command = TClusterDataCommand::Help;
      return options;
    } else if (name == "--cluster") {
      // A repeated --cluster replaces the earlier list.
      options.nodes = ParseNodeList(takeValue());
      nodesGiven = true;
    } else if (name == "--force" && !value && options.command == TClusterDataCommand::Dump) {
      options.force = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      throw std::invalid_argument("unknown option " + arg + " for " + command);
    } else if (pathGiven) {
      throw std::invalid_argument("only one " +
                                  std::string(options.command == TClusterDataCommand::Load ? "file" : "folder") +
                                  " may be given");
    } else {
      options.path = arg;
      pathGiven = true;
    }
  }
  if (!nodesGiven) throw std::invalid_argument(command + " needs --cluster");
  // An explicit empty argument sets pathGiven but is still refused here.
  if (!pathGiven || options.path.empty()) {
    throw std::invalid_argument(command == "load" ? "no database file given" : "no folder given");
  }
  return options;
}

}  // namespace vintrel::clusterdata
