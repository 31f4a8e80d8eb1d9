#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"

namespace vintrel::clusternode {

// The one-shot membership commands (--cluster-status, --cluster-remove,
// --cluster-transfer): each asks the cluster through `members`, writes its
// answer to `out`, or the reason it failed to `err`, and returns the exit
// status: 0 done, 1 failed.

// One line per node, by id: id, address, role, and "leader" beside the
// leader, under a heading.
int ShowClusterStatus(const cluster::TClusterAddresses& members, std::ostream& out, std::ostream& err);
int RemoveClusterNode(const cluster::TClusterAddresses& members, std::uint64_t id, std::ostream& out,
                      std::ostream& err);
int TransferClusterLeadership(const cluster::TClusterAddresses& members, std::uint64_t id, std::ostream& out,
                              std::ostream& err);

// The status table of ShowClusterStatus.
std::string ClusterStatusTable(std::vector<cluster::TNodeInfo> nodes, std::uint64_t leaderId);

}  // namespace vintrel::clusternode
