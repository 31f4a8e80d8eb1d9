#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cluster/ClusterClient.h"
#include "clusternode/ClusterSettings.h"

namespace vintrel::clusternode {

// What a join asks of the cluster: the client's requests, which tests
// replace.
struct TJoinRequests {
  std::function<std::vector<cluster::TNodeInfo>(const cluster::TClusterAddresses&)> Nodes = &cluster::ClusterNodes;
  std::function<void(const cluster::TClusterAddresses&, std::uint64_t, const std::string&)> Add = &cluster::AddNode;
  std::function<void(const cluster::TClusterAddresses&, std::uint64_t, cluster::ENodeRole)> Assign =
      &cluster::AssignRole;
};

struct TJoinTiming {
  // The pause after a failed try, doubled after each up to the longest.
  std::chrono::milliseconds FirstPause{1000};
  std::chrono::milliseconds LongestPause{15000};
  // At most one line about failed tries this often; the first failure is
  // told at once.
  std::chrono::milliseconds LogInterval{60000};
  // How long one try waits for a leader; short, so that a stop is not held
  // up by a cluster that cannot be reached.
  std::chrono::milliseconds LeaderWait{2000};
};

// Makes a new node a voter of the cluster, on a thread of its own, trying
// again until it is one or the join is stopped: the members of
// --cluster-join may be down now and up later, and the server answers
// meanwhile (its documents with the cluster's error). Each try asks for the
// cluster's nodes; a node not among them is added (as a spare, the engine's
// way in), one that is not yet a voter is made one. Once it is a voter, the
// folder's join note goes (ClearJoinPending) and `note` says so; failed
// tries go to `problem`, the first at once, then at most one line per
// LogInterval with the count of tries since.
// Thread safety: make, stop and destroy on one thread; Joined from any.
class TClusterJoin {
 public:
  TClusterJoin(const TClusterSettings& settings, std::function<void(const std::string&)> note,
               std::function<void(const std::string&)> problem, TJoinRequests requests = {}, TJoinTiming timing = {});
  // Stops.
  ~TClusterJoin();
  TClusterJoin(const TClusterJoin&) = delete;
  TClusterJoin& operator=(const TClusterJoin&) = delete;

  // Ends the thread once the try under way (at most about LeaderWait and
  // the client's reply wait) is over. Idempotent.
  void Stop() noexcept;
  bool Joined() const;

 private:
  void Run();
  // One try; throws what the cluster answered.
  void TryOnce();
  // False once stopped.
  bool PauseFor(std::chrono::milliseconds pause);

  const TClusterSettings settings_;
  const cluster::TClusterAddresses cluster_;
  const std::function<void(const std::string&)> note_;
  const std::function<void(const std::string&)> problem_;
  const TJoinRequests requests_;
  const TJoinTiming timing_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  bool joined_ = false;
  std::thread thread_;
};

}  // namespace vintrel::clusternode
