/*
 * Makes this node a voter on a thread that the constructor starts. Run calls TryOnce again and
 * again, with PauseFor between failures, until a try succeeds or Stop sets stopping_. TryOnce
 * reads the node list through the injected requests, adds this node if it is missing and makes it
 * a voter if it is not one. mutex_ guards stopping_ and joined_, which the join thread shares with
 * callers of Stop and Joined. wake_ cuts a pause short when Stop is called.
 */
#include "clusternode/ClusterJoin.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string_view>

#include "clusternode/DataFolder.h"

namespace vintrel::clusternode {
namespace {

// Each try reaches the cluster through the Join members only; LeaderWait bounds how long one try
// waits for a leader.
cluster::TClusterAddresses JoinAddresses(const TClusterSettings& settings, std::chrono::milliseconds leaderWait) {
  cluster::TClusterAddresses addresses;
  addresses.nodes = settings.Join;
  addresses.leaderWait = leaderWait;
  return addresses;
}

// Joins with bare commas: {"a:1", "b:2"} gives "a:1,b:2", and an empty list gives "".
std::string List(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) list += (list.empty() ? "" : ",") + item;
  return list;
}

}  // namespace

// thread_ is declared last, so it starts only after every member that Run reads has been
// initialized.
TClusterJoin::TClusterJoin(const TClusterSettings& settings, std::function<void(const std::string&)> note,
                           std::function<void(const std::string&)> problem, TJoinRequests requests,
                           TJoinTiming timing)
    : settings_(settings),
      cluster_(JoinAddresses(settings, timing.LeaderWait)),
      note_(std::move(note)),
      problem_(std::move(problem)),
      requests_(std::move(requests)),
      timing_(timing),
      thread_([this] { Run(); }) {}

TClusterJoin::~TClusterJoin() { Stop(); }

void TClusterJoin::Stop() noexcept {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock, so a PauseFor waiting on wake_ sees it when notified; the join then
    // waits for any try still under way.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TClusterJoin::Joined() const {
  const std::lock_guard lock(mutex_);
  return joined_;
}

bool TClusterJoin::PauseFor(std::chrono::milliseconds pause) {
  std::unique_lock lock(mutex_);
  // The predicate makes wait_for return true once stopping_ is set, even when it was set before
  // the wait, so this returns false then and true only when the whole pause passed.
  return !wake_.wait_for(lock, pause, [this] { return stopping_; });
}

void TClusterJoin::TryOnce() {
  const std::vector<cluster::TNodeInfo> nodes = requests_.Nodes(cluster_);
  const auto self = std::find_if(nodes.begin(), nodes.end(),
                                 [this](const cluster::TNodeInfo& node) { return node.id == settings_.NodeId; });
  // Another node already holds this id; the throw reaches Run as a failed try, which is logged and
  // retried.
  if (self != nodes.end() && self->address != settings_.Address) {
    throw std::runtime_error("the cluster has a node " + std::to_string(settings_.NodeId) + " at " + self->address +
                             " already: give this node an id of its own (--cluster-id)");
  }
  if (self == nodes.end()) {
    try {
      requests_.Add(cluster_, settings_.NodeId, settings_.Address);
    } catch (const cluster::EClusterError& error) {
      // Added by an earlier try whose answer was lost.
      if (std::string_view(error.what()).find("already") == std::string_view::npos) throw;
    }
  }
  // self still refers to the list read before any Add, so a node added just now is always assigned
  // the voter role.
  if (self == nodes.end() || self->role != cluster::ENodeRole::Voter) {
    requests_.Assign(cluster_, settings_.NodeId, cluster::ENodeRole::Voter);
  }
}

void TClusterJoin::Run() {
  using Clock = std::chrono::steady_clock;
  const std::string self = "node " + std::to_string(settings_.NodeId) + " (" + settings_.Address + ")";
  std::chrono::milliseconds pause = timing_.FirstPause;
  std::uint64_t failedSinceLine = 0;
  std::uint64_t failed = 0;
  Clock::time_point lastLine{};
  for (;;) {
    {
      const std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    try {
      TryOnce();
      // If clearing the note throws, the try counts as failed; the next TryOnce finds a voter and
      // sends nothing, so only the note is retried.
      ClearJoinPending(settings_.DataFolder);
      {
        const std::lock_guard lock(mutex_);
        joined_ = true;
      }
      note_("Cluster: " + self + " joined the cluster as a voter" +
            (failed ? " after " + std::to_string(failed + 1) + " tries" : std::string()) + ".");
      return;
    } catch (const std::exception& error) {
      ++failed;
      ++failedSinceLine;
      const Clock::time_point now = Clock::now();
      // The first failure is logged at once whatever lastLine holds; after that, a line comes only
      // when LogInterval has passed since the last one, carrying the count of failures since it.
      if (failed == 1 || now - lastLine >= timing_.LogInterval) {
        problem_("Cluster: " + self + " cannot join through " + List(settings_.Join) + " yet" +
                 (failed > 1 ? " (" + std::to_string(failedSinceLine) +
                                   (failedSinceLine == 1 ? " failed try" : " failed tries") + " since the last line)"
                             : "") +
                 ": " + error.what() + "; trying again");
        lastLine = now;
        failedSinceLine = 0;
      }
    }
    if (!PauseFor(pause)) return;
    // With the default timing the pauses run 1000, 2000, 4000, 8000, then 15000 ms (16000 capped)
    // from then on.
    pause = std::min(pause * 2, timing_.LongestPause);
  }
}

}  // namespace vintrel::clusternode
