#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"
#include "support/TempFolder.h"

struct dqlite_node;

namespace vintrel::testing {

// One node of the cluster engine running in the test process (the engine's
// own thread serves it), listening on its address ("127.0.0.1:<free
// port>"), with its data in a folder of its own. Id 1 bootstraps a new cluster on its first
// start; other ids wait to be added.
// Thread safety: the test's thread.
class TDqliteNode {
 public:
  TDqliteNode(std::uint64_t id, std::string address, const std::string& dataFolder);
  ~TDqliteNode();
  TDqliteNode(const TDqliteNode&) = delete;
  TDqliteNode& operator=(const TDqliteNode&) = delete;

  // Stops it for good (as a node that died): its connections close.
  void Stop();
  bool Running() const { return running_; }
  std::uint64_t Id() const { return id_; }
  const std::string& Address() const { return address_; }

 private:
  std::uint64_t id_;
  std::string address_;
  dqlite_node* node_ = nullptr;
  bool running_ = false;
};

// A cluster of 1 or more nodes: node 1 bootstraps it; the others are added
// (as spares, then made voters) through the client. Returns once the
// cluster has a leader and every node is a voter.
// Thread safety: the test's thread.
class TDqliteCluster {
 public:
  explicit TDqliteCluster(int nodes);

  TDqliteNode& Node(int index) { return *nodes_.at(static_cast<std::size_t>(index)); }
  int Size() const { return static_cast<int>(nodes_.size()); }
  // Every node's address, with the given waits.
  cluster::TClusterAddresses Addresses(std::chrono::milliseconds leaderWait = std::chrono::seconds(20)) const;
  // Waits until some node names a leader that is running (with the id
  // `id`, unless 0).
  cluster::TNodeInfo WaitForLeader(std::uint64_t id = 0) const;

 private:
  TTempFolder folder_;
  std::vector<std::unique_ptr<TDqliteNode>> nodes_;
};

}  // namespace vintrel::testing
