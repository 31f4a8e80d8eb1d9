#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cluster/ClusterClient.h"

namespace vintrel::clusterdata {

// What a load copied.
struct TLoadSummary {
  std::int64_t tables = 0;
  std::int64_t rows = 0;
  std::int64_t indexes = 0;
  std::int64_t views = 0;
  std::int64_t triggers = 0;
  std::int64_t historyEntries = 0;
  std::int64_t historyRows = 0;
};

// Makes a connection to the cluster's leader with its database open.
using TConnectToCluster = std::function<std::unique_ptr<cluster::TClusterConnection>()>;

// Loads the SQLite file at `path`, and the history file beside it if there
// is one, into the cluster's database, which must hold nothing yet: tables
// in their order with their own text, their rows value for value (storage
// types kept), then indexes, views and triggers; the history's entries go
// to the server's own tables with their ids. The rows travel in
// transactions of bounded size; should the load fail after creating
// anything, it drops what it created. Throws std::runtime_error with a
// message for the user that says what the cluster's database holds then.
// Thread safety: one thread at a time.
TLoadSummary LoadIntoCluster(const std::string& path, const TConnectToCluster& connect);

}  // namespace vintrel::clusterdata
