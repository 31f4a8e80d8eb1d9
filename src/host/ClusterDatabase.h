#pragma once

#include <memory>
#include <string>

#include "cluster/ClusterClient.h"
#include "db/RemoteDatabase.h"

namespace vintrel::cluster {
class TConnectionPool;
}

namespace vintrel::host {

// The database name the sessions open on the cluster.
inline constexpr char kClusterDatabaseName[] = "Mydata.db3";

// The texts of the cluster's failures as the documents answer them.
inline constexpr char kNoLeaderText[] = "The database cluster has no leader; try again.";
inline constexpr char kOutcomeUnknownText[] =
    "The database cluster lost its leader while this change was being committed: it may or may not have been "
    "made. Look in History before you make it again.";

// The sessions' database in cluster mode: every session's connection runs
// its statements on the cluster's leader through one pool of connections
// shared by the process (a connection per running request, not per
// session); an explicit transaction keeps its connection until it ends.
// The engine's failures become the data layer's: "database is locked" as
// SQLite says it, no leader within the wait as db::EDatabaseUnavailable,
// a change whose answer was lost as db::EOutcomeUnknown.
// Thread safety: OpenSession from any thread; a session is its connection's.
class TClusterDatabase : public db::TRemoteDatabase {
 public:
  explicit TClusterDatabase(cluster::TClusterAddresses cluster);
  ~TClusterDatabase() override;

  std::unique_ptr<db::TRemoteSession> OpenSession() override;

 private:
  std::unique_ptr<cluster::TConnectionPool> pool_;
};

}  // namespace vintrel::host
