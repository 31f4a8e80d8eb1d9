#pragma once

#include "clusternode/ClusterSettings.h"

namespace vintrel::host {

// Cluster mode's data: the sessions' statements go to the cluster (found
// through settings.Members(), the database Mydata.db3 on the engine)
// instead of DataBase/Mydata.db3. The controller calls it once, before it
// makes the server, and only in cluster mode: the file mode never does.
void UseClusterForData(const clusternode::TClusterSettings& settings);

}  // namespace vintrel::host
