/*
 * Checks the text the membership commands print: the node status table, and the failure of a
 * command when no leader answers.
 */
#include "clusternode/MembershipCommands.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/FreePorts.h"

namespace vintrel::clusternode {
namespace {

using cluster::ENodeRole;

TEST(MembershipCommands, TheStatusTableListsTheNodesByIdAndMarksTheLeader) {
  // Rows come out sorted by id (1, 3, 12) whatever the input order. Each column is the width of
  // its widest cell plus two spaces, so ADDRESS takes 22 + 2 = 24. The last column is padded only
  // where "leader" follows it, here for id 12.
  EXPECT_EQ(ClusterStatusTable({{3, "node3.example.org:9001", ENodeRole::Spare},
                                {1, "10.0.0.1:9001", ENodeRole::Voter},
                                {12, "10.0.0.2:9001", ENodeRole::Standby}},
                               12),
            "ID  ADDRESS                 ROLE\n"
            "1   10.0.0.1:9001           voter\n"
            "3   node3.example.org:9001  spare\n"
            "12  10.0.0.2:9001           standby  leader\n");
  // No leader known: none marked.
  EXPECT_EQ(ClusterStatusTable({{1, "a:1", ENodeRole::Voter}}, 0), "ID  ADDRESS  ROLE\n1   a:1      voter\n");
}

TEST(MembershipCommands, ACommandThatCannotReachTheClusterFailsWithTheReason) {
  cluster::TClusterAddresses nobody;
  // A free port with nothing listening, and a leader wait of 200 ms, so the command gives up
  // quickly.
  nobody.nodes = {"127.0.0.1:" + std::to_string(testing::FreePort())};
  nobody.leaderWait = std::chrono::milliseconds(200);
  std::ostringstream out;
  std::ostringstream err;
  // Exit status 1, nothing on out, and one line on err led by the program name and the option with
  // its id.
  EXPECT_EQ(RemoveClusterNode(nobody, 3, out, err), 1);
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(err.str().starts_with("vintrel: --cluster-remove 3: no leader of the cluster could be reached"))
      << err.str();
  EXPECT_TRUE(err.str().ends_with("\n"));
}

}  // namespace
}  // namespace vintrel::clusternode
