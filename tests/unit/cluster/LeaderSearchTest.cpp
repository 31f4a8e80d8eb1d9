// Finding the leader: through a node that names another, past nodes that
// are down, mute or know no leader, and giving up with NoLeader once the
// wait is over.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "cluster/ClusterClient.h"
#include "support/FreePorts.h"
#include "unit/cluster/FakeNode.h"

namespace vintrel::cluster {
namespace {

using namespace std::chrono_literals;
using testing::TFakeNode;
using testing::TReaction;

TReaction AnswerResult(std::uint8_t, const std::string&) { return TReaction::Answer(testing::ResultMessage(7, 1)); }

EClusterError NoLeaderFrom(const TClusterAddresses& cluster) {
  try {
    TClusterConnection::Connect(cluster, "db");
  } catch (const EClusterError& error) {
    return error;
  }
  ADD_FAILURE() << "connected";
  return EClusterError(EClusterError::EKind::Sql, 0, "");
}

TEST(LeaderSearchTest, ANodeThatNamesAnotherLeadsThereAndDownNodesArePassedOver) {
  TFakeNode leader(AnswerResult);
  TFakeNode follower(AnswerResult, {.names = leader.Address()});
  TClusterAddresses cluster;
  cluster.nodes = {"127.0.0.1:" + std::to_string(vintrel::testing::FreePort()), follower.Address()};
  auto connection = TClusterConnection::Connect(cluster, "db");
  EXPECT_EQ(connection->Address(), leader.Address());
  EXPECT_EQ(connection->Exec("insert into t values(1)", {}).lastInsertId, 7);
  EXPECT_EQ(ClusterLeader(cluster).address, leader.Address());
}

// A node whose process hangs accepts connections but never answers: listed
// first, it must not use up the wait while the next node names the leader.
TEST(LeaderSearchTest, ANodeThatHangsDoesNotHideTheLeaderBehindIt) {
  TFakeNode hung(AnswerResult, {.names = std::nullopt, .mute = true});
  TFakeNode leader(AnswerResult);
  TClusterAddresses cluster;
  cluster.nodes = {hung.Address(), leader.Address()};
  cluster.leaderWait = 5s;
  EXPECT_EQ(TClusterConnection::Connect(cluster, "db")->Address(), leader.Address());
  EXPECT_EQ(ClusterLeader(cluster).address, leader.Address());
}

TEST(LeaderSearchTest, NoLeaderOnceTheWaitIsOver) {
  TFakeNode mute(AnswerResult, {.names = std::nullopt, .mute = true});
  TFakeNode leaderless(AnswerResult, {.names = ""});
  struct TCase {
    const char* name;
    std::vector<std::string> nodes;
    const char* mentions;
  };
  const TCase cases[] = {
      {"nothing listens", {"127.0.0.1:" + std::to_string(vintrel::testing::FreePort())}, "Connection refused"},
      {"a node that never answers", {mute.Address()}, "no progress"},
      {"a node that knows no leader", {leaderless.Address()}, "knows no leader"},
      {"no node at all", {}, "no node address"},
      {"not an address", {"localhost"}, "is not host:port"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TClusterAddresses cluster;
    cluster.nodes = c.nodes;
    cluster.leaderWait = 300ms;
    cluster.replyWait = 300ms;
    const EClusterError error = NoLeaderFrom(cluster);
    EXPECT_EQ(error.Kind(), EClusterError::EKind::NoLeader);
    EXPECT_NE(std::string(error.what()).find(c.mentions), std::string::npos) << error.what();
    EXPECT_EQ(ClusterLeader(cluster).id, 0u);
  }
}

}  // namespace
}  // namespace vintrel::cluster
