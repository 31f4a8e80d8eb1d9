// vintrel-cluster-data: loads a SQLite database (and its history file) into
// an empty cluster, and dumps the cluster's database back as the two files
// that the server uses without a cluster.

#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"
#include "clusterdata/ClusterDataOptions.h"
#include "clusterdata/ClusterLoad.h"
#include "clusterdata/DumpFiles.h"
#include "clusterdata/SchemaObjects.h"

namespace {

using namespace vintrel;
using namespace vintrel::clusterdata;

// Prefixes every error message that main prints.
constexpr const char* kProgram = "vintrel-cluster-data";

int Load(const TClusterDataOptions& options) {
  const cluster::TClusterAddresses addresses{options.nodes};
  const TLoadSummary summary = LoadIntoCluster(
      options.path, [&] { return cluster::TClusterConnection::Connect(addresses, kClusterDatabaseName); });
  std::cout << "Loaded " << options.path << " into the cluster's database " << kClusterDatabaseName << ": "
            << summary.tables << " tables, " << summary.rows << " rows, " << summary.indexes << " indexes, "
            << summary.views << " views, " << summary.triggers << " triggers, " << summary.historyEntries
            << " history entries.\n";
  return 0;
}

int Dump(const TClusterDataOptions& options) {
  // Every failure of the three steps, including the folder check, comes back as std::runtime_error
  // with "; no file was written." appended.
  try {
    // A folder that cannot take the files is refused before the cluster is
    // asked for its database.
    CheckDumpFolder(options.path, options.force);
    const cluster::TDatabaseDump dump =
        cluster::DumpDatabase(cluster::TClusterAddresses{options.nodes}, kClusterDatabaseName);
    const TDumpSummary summary = WriteDumpFiles(dump.database, dump.wal, options.path, options.force);
    std::cout << "Wrote " << summary.databasePath << " (" << summary.tables << " tables) and " << summary.historyPath
              << " (" << summary.historyEntries << " history entries).\n";
    return 0;
  } catch (const std::exception& error) {
    throw std::runtime_error(std::string(error.what()) + "; no file was written.");
  }
}

}  // namespace

int main(int argc, char** argv) {
  TClusterDataOptions options;
  try {
    // argv[0], the program name, is left out of the list.
    options = ParseClusterDataOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::invalid_argument& error) {
    std::cerr << kProgram << ": " << error.what() << "\n" << ClusterDataUsage();
    // Exit codes: 2 for a bad command line, 1 for a failed run, 0 for success.
    return 2;
  }
  try {
    switch (options.command) {
      case TClusterDataCommand::Help:
        std::cout << ClusterDataUsage();
        return 0;
      case TClusterDataCommand::Load:
        return Load(options);
      case TClusterDataCommand::Dump:
        return Dump(options);
    }
  } catch (const std::exception& error) {
    // Load's errors arrive unwrapped, since its messages already say what the cluster's database
    // holds. Every failure falls through to return 1.
    std::cerr << kProgram << ": " << error.what() << "\n";
  }
  return 1;
}
