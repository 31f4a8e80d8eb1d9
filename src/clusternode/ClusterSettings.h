#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vintrel::clusternode {

// Below the working directory, as the database of the file mode.
inline constexpr const char* kDefaultDataFolder = "DataBase/cluster";

// Cluster mode's settings, read and checked before anything starts; the
// program hands them to the host (host::TServerControllerOptions::Cluster).
struct TClusterSettings {
  std::uint64_t NodeId = 0;            // 1 and up; node 1 starts a new cluster
  std::string Address;                 // HOST:PORT where the others reach this node
  std::string BindAddress;             // Address as it is bound: numeric IPv4:PORT
  std::vector<std::string> Join;       // HOST:PORT of members this node joins through
  std::filesystem::path DataFolder = kDefaultDataFolder;

  // Where this process finds the cluster: its own node first (no network
  // hop to ask it for the leader), then the members to join through.
  std::vector<std::string> Members() const {
    std::vector<std::string> members{Address};
    for (const std::string& member : Join) {
      if (std::find(members.begin(), members.end(), member) == members.end()) members.push_back(member);
    }
    return members;
  }
};

}  // namespace vintrel::clusternode
