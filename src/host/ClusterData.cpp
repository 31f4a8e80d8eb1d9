/*
 * Points the data layer's connections at a cluster database built from the settings' member
 * addresses instead of the local file.
 */
#include "host/ClusterData.h"

#include <memory>

#include "db/RemoteDatabase.h"
#include "host/ClusterDatabase.h"

namespace vintrel::host {

void UseClusterForData(const clusternode::TClusterSettings& settings) {
  cluster::TClusterAddresses cluster;
  cluster.nodes = settings.Members();
  db::ServeConnectionsFrom(std::make_shared<TClusterDatabase>(std::move(cluster)));
}

}  // namespace vintrel::host
