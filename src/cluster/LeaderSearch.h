#pragma once

#include "cluster/ClusterClient.h"
#include "cluster/WireChannel.h"

namespace vintrel::cluster {

// Asks the nodes in turn who leads, again after a short pause while none
// does, until `cluster.leaderWait` runs out (NoLeader, naming the last
// problem met). Returns a channel to the leader that has confirmed it leads.
// Thread safety: any thread.
TWireChannel ConnectToLeader(const TClusterAddresses& cluster);

// One round of asking: the first leader a node names, or id 0 and "" when
// none does (nodes that cannot be reached are passed over).
TNodeInfo AskForLeader(const TClusterAddresses& cluster);

}  // namespace vintrel::cluster
