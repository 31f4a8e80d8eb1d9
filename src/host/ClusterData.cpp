#include "host/ClusterData.h"

namespace vintrel::host {

void UseClusterForData(const clusternode::TClusterSettings& settings) {
  // The sessions' connections are not routed yet: the node runs, the data
  // stays in the file.
  (void)settings;
}

}  // namespace vintrel::host
