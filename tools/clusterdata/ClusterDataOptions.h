#pragma once

#include <string>
#include <vector>

namespace vintrel::clusterdata {

enum class TClusterDataCommand { Help, Load, Dump };

// What the cluster data tool was asked to do.
struct TClusterDataOptions {
  TClusterDataCommand command = TClusterDataCommand::Help;
  // The nodes to ask for the leader, "host:port" each.
  std::vector<std::string> nodes;
  // load: the SQLite file; dump: the folder the files go to.
  std::string path;
  // dump: replace Mydata.db3 and History.db3 in the folder.
  bool force = false;
};

// Reads the command line (without the program name). Throws
// std::invalid_argument with a message for the user on bad input.
TClusterDataOptions ParseClusterDataOptions(const std::vector<std::string>& args);

// The usage text printed for --help and after a bad command line.
std::string ClusterDataUsage();

}  // namespace vintrel::clusterdata
