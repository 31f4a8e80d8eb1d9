/*
 * Drives TClusterJoin against a fake cluster made of three request callbacks, and checks the exact
 * requests it sends, the notes and problems it reports, and the join-pending mark in its data
 * folder. Each test builds the join with node two's settings and pauses of a millisecond or two.
 * It then polls until Joined() turns true, or until a problem is told, and calls Stop() before
 * comparing the fake's records. The callbacks run while the test polls, so every record in the
 * fake sits behind one mutex.
 */
#include "clusternode/ClusterJoin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "clusternode/DataFolder.h"
#include "support/TempFolder.h"

namespace vintrel::clusternode {
namespace {

using namespace std::chrono_literals;
using cluster::EClusterError;
using cluster::ENodeRole;
using cluster::TNodeInfo;

// A cluster as the join sees it through its requests, with failures to
// play back, and what the join did to it.
struct TFakeCluster {
  std::mutex mutex;
  // Starts as a one-node cluster, node 1 as a voter at the first join address; tests append nodes
  // to stage what an earlier try left behind.
  std::vector<TNodeInfo> nodes{{1, "10.0.0.1:9001", ENodeRole::Voter}};
  // The counter drops by one on each Nodes request, so N failures make try N+1 the first to get
  // through.
  int failuresToPlay = 0;         // tries whose first request fails
  bool addSaysAlready = false;    // the node was added by a try whose answer was lost
  // Every request in the order the join made it, as "nodes via <first address>", "add <id>
  // <address>" or "assign <id> <role>"; tests compare the whole vector.
  std::vector<std::string> calls;
  // Lines the join hands to its note and problem callbacks, kept apart so a test can check each on
  // its own.
  std::vector<std::string> notes;
  std::vector<std::string> problems;

  TJoinRequests Requests() {
    TJoinRequests requests;
    // Records only the first of the addresses it is given, and throws a no-leader error while
    // failures remain to be played.
    requests.Nodes = [this](const cluster::TClusterAddresses& addresses) {
      const std::lock_guard lock(mutex);
      calls.push_back("nodes via " + addresses.nodes.front());
      if (failuresToPlay > 0) {
        --failuresToPlay;
        throw EClusterError(EClusterError::EKind::NoLeader, 0, "no leader within 2000 ms");
      }
      return nodes;
    };
    // The node is appended as a spare before any throw, so with addSaysAlready the cluster holds
    // it although the join sees an "already in use" error.
    requests.Add = [this](const cluster::TClusterAddresses&, std::uint64_t id, const std::string& address) {
      const std::lock_guard lock(mutex);
      calls.push_back("add " + std::to_string(id) + " " + address);
      nodes.push_back({id, address, ENodeRole::Spare});
      if (addSaysAlready) throw EClusterError(EClusterError::EKind::Sql, 3, "server ID already in use");
    };
    // Only records the call; the role stored in nodes stays as it was.
    requests.Assign = [this](const cluster::TClusterAddresses&, std::uint64_t id, ENodeRole role) {
      const std::lock_guard lock(mutex);
      calls.push_back("assign " + std::to_string(id) + " " + cluster::RoleName(role));
    };
    return requests;
  }
  // These lock as well, because the join calls them while the test may be polling ProblemCount.
  std::function<void(const std::string&)> Notes() {
    return [this](const std::string& line) { const std::lock_guard lock(mutex); notes.push_back(line); };
  }
  std::function<void(const std::string&)> Problems() {
    return [this](const std::string& line) { const std::lock_guard lock(mutex); problems.push_back(line); };
  }
  // Locked because the test polls it while the join may still be appending.
  std::size_t ProblemCount() { const std::lock_guard lock(mutex); return problems.size(); }
};

TClusterSettings NodeTwo(const std::filesystem::path& folder) {
  TClusterSettings settings;
  settings.NodeId = 2;
  settings.Address = "10.0.0.2:9001";
  settings.Join = {"10.0.0.1:9001", "10.0.0.3:9001"};
  settings.DataFolder = folder;
  return settings;
}

// With an hour-long default interval, a test sees only the first failure told; pauses of 1 to 2 ms
// keep fifty retries short.
TJoinTiming Quick(std::chrono::milliseconds logInterval = 1h) {
  TJoinTiming timing;
  timing.FirstPause = 1ms;
  timing.LongestPause = 2ms;
  timing.LogInterval = logInterval;
  return timing;
}

// Polls every millisecond for up to 20 s and gives false on timeout, so the ASSERT fails instead
// of the test hanging.
bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(ClusterJoin, AddsANewNodeAsSpareThenMakesItAVoterAndClearsTheNote) {
  const testing::TTempFolder temp;
  MarkJoinPending(temp.Path());
  TFakeCluster fake;
  TClusterJoin join(NodeTwo(temp.Path()), fake.Notes(), fake.Problems(), fake.Requests(), Quick());
  // The mark is made before the join is built; once Joined() is true, the folder must read as no
  // longer pending.
  ASSERT_TRUE(WaitUntil([&] { return join.Joined(); }));
  join.Stop();
  // The whole path from nothing: one list, one add at node two's own address, then one promotion
  // to voter.
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"nodes via 10.0.0.1:9001", "add 2 10.0.0.2:9001", "assign 2 voter"}));
  EXPECT_EQ(fake.notes, std::vector<std::string>{"Cluster: node 2 (10.0.0.2:9001) joined the cluster as a voter."});
  EXPECT_TRUE(fake.problems.empty());
  EXPECT_FALSE(ReadDataFolderState(temp.Path()).JoinPending);
}

TEST(ClusterJoin, TakesUpWhereAnEarlierTryLeftOff) {
  struct Case {
    std::vector<TNodeInfo> extraNodes;
    bool addSaysAlready;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // Added, not yet promoted (stopped half-way, or the answer was lost).
      {{{2, "10.0.0.2:9001", ENodeRole::Spare}}, false, {"nodes via 10.0.0.1:9001", "assign 2 voter"}},
      {{{2, "10.0.0.2:9001", ENodeRole::Standby}}, false, {"nodes via 10.0.0.1:9001", "assign 2 voter"}},
      {{{2, "10.0.0.2:9001", ENodeRole::Voter}}, false, {"nodes via 10.0.0.1:9001"}},
      // Added between the list and the add: the engine's "already" is no failure.
      {{}, true, {"nodes via 10.0.0.1:9001", "add 2 10.0.0.2:9001", "assign 2 voter"}},
  };
  // A fresh folder and a fresh fake for each case, so no calls or marks carry over between cases.
  for (const Case& c : cases) {
    const testing::TTempFolder temp;
    TFakeCluster fake;
    // Extra nodes go after node 1; the first case leaves node 2 a spare, so the join must only
    // promote it.
    fake.nodes.insert(fake.nodes.end(), c.extraNodes.begin(), c.extraNodes.end());
    fake.addSaysAlready = c.addSaysAlready;
    TClusterJoin join(NodeTwo(temp.Path()), fake.Notes(), fake.Problems(), fake.Requests(), Quick());
    ASSERT_TRUE(WaitUntil([&] { return join.Joined(); }));
    join.Stop();
    EXPECT_EQ(fake.calls, c.calls);
    // The message, with front(), is built only when the check fails, that is only when problems is
    // not empty.
    EXPECT_TRUE(fake.problems.empty()) << fake.problems.front();
  }
}

TEST(ClusterJoin, KeepsTryingWhileTheClusterCannotBeReachedAndTellsItAtALimitedRate) {
  const testing::TTempFolder temp;
  TFakeCluster fake;
  // Fifty failures then a success: 51 tries, the count the note reports.
  fake.failuresToPlay = 50;
  TClusterJoin join(NodeTwo(temp.Path()), fake.Notes(), fake.Problems(), fake.Requests(), Quick());
  ASSERT_TRUE(WaitUntil([&] { return join.Joined(); }));
  join.Stop();
  // 50 failed tries within the log interval: the first one told, no more.
  ASSERT_EQ(fake.problems.size(), 1u);
  EXPECT_EQ(fake.problems[0],
            "Cluster: node 2 (10.0.0.2:9001) cannot join through 10.0.0.1:9001,10.0.0.3:9001 yet: no leader within "
            "2000 ms; trying again");
  EXPECT_EQ(fake.notes, std::vector<std::string>{"Cluster: node 2 (10.0.0.2:9001) joined the cluster as a voter "
                                                 "after 51 tries."});

  // With a log interval of no length, each failed try after the first
  // counts the tries since the last line.
  TFakeCluster chatty;
  // Three failures with a zero interval: each one is told, and the third line counts the one try
  // since the second.
  chatty.failuresToPlay = 3;
  // Same folder as above; this join also starts without a pending mark.
  TClusterJoin again(NodeTwo(temp.Path()), chatty.Notes(), chatty.Problems(), chatty.Requests(), Quick(0ms));
  ASSERT_TRUE(WaitUntil([&] { return again.Joined(); }));
  again.Stop();
  ASSERT_EQ(chatty.problems.size(), 3u);
  EXPECT_NE(chatty.problems[2].find("yet (1 failed try since the last line): "), std::string::npos)
      << chatty.problems[2];
}

// Another node already holds id 2 at a different address; the join tells this as a problem and
// keeps retrying, so the test waits for a problem rather than for Joined().
TEST(ClusterJoin, AnIdTakenByAnotherAddressIsToldAndAStopEndsTheTries) {
  const testing::TTempFolder temp;
  TFakeCluster fake;
  fake.nodes.push_back({2, "10.0.0.9:9001", ENodeRole::Voter});
  TClusterJoin join(NodeTwo(temp.Path()), fake.Notes(), fake.Problems(), fake.Requests(), Quick());
  // Locked read, because the join is still running when this polls.
  ASSERT_TRUE(WaitUntil([&] { return fake.ProblemCount() > 0; }));
  join.Stop();
  // Stop ends the retries without a join, and no note is written.
  EXPECT_FALSE(join.Joined());
  EXPECT_EQ(fake.problems[0],
            "Cluster: node 2 (10.0.0.2:9001) cannot join through 10.0.0.1:9001,10.0.0.3:9001 yet: the cluster has a "
            "node 2 at 10.0.0.9:9001 already: give this node an id of its own (--cluster-id); trying again");
  EXPECT_TRUE(fake.notes.empty());
}

}  // namespace
}  // namespace vintrel::clusternode
