/*
 * Starts real cluster nodes on free loopback ports and checks them from outside, through the
 * engine's shell and through raw sockets. The tests cover node 1 forming a cluster of its own and
 * keeping its rows across a stop and a restart on the same folder, listening only on the address
 * given, and the error texts for an address in use and for a damaged data folder. Only the first
 * test needs the shell and skips without it; the others use the node alone.
 */
#include "clusternode/ClusterNode.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "clusternode/DataFolder.h"
#include "support/EngineShell.h"
#include "support/FreePorts.h"
#include "support/TempFolder.h"

namespace vintrel::clusternode {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Loopback(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

// Asks the engine's shell until it names a leader; its answer.
std::string LeaderSeenByShell(const testing::TTempFolder& scratch, const std::string& address) {
  // Retries for up to 30 s, since a node may take time to name a leader. A success needs exit 0
  // and a ':' in the output, so an address; on timeout the last output comes back behind "no
  // leader: " and shows in the failed check.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::string answer;
  while (std::chrono::steady_clock::now() < deadline) {
    const testing::TRunResult result = testing::RunEngineShell(scratch, address, "probe", ".leader");
    answer = result.out + result.err;
    if (result.exitCode == 0 && result.out.find(':') != std::string::npos) return result.out;
    std::this_thread::sleep_for(50ms);
  }
  return "no leader: " + answer;
}

TEST(ClusterNode, NodeOneStartsAClusterOfItsOwnStopsAndStartsAgainOnItsData) {
  if (!testing::EngineShellInstalled()) GTEST_SKIP() << "the engine's shell (go-dqlite) is not installed";
  const testing::TTempFolder temp;
  const fs::path folder = temp.Path() / "cluster";
  PrepareDataFolder(folder);
  const std::string address = Loopback(testing::FreePort());
  {
    TClusterNode node(1, address, address, folder);
    // Made but not started: construction alone does not run the node.
    EXPECT_FALSE(node.Running());
    node.Start();
    EXPECT_TRUE(node.Running());
    // The shell prints the leader's address and a newline; here the leader is the node itself.
    EXPECT_EQ(LeaderSeenByShell(temp, address), address + "\n");
    const testing::TRunResult cluster = testing::RunEngineShell(temp, address, "probe", ".cluster");
    // One "id|address|role" line per node: the new cluster has just this node, as a voter.
    EXPECT_EQ(cluster.out, "1|" + address + "|voter\n") << cluster.err;
    const testing::TRunResult made = testing::RunEngineShell(temp, address, "probe", "CREATE TABLE kept (n)");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_EQ(testing::RunEngineShell(temp, address, "probe", "INSERT INTO kept VALUES (42)").exitCode, 0);
    node.Stop();
    node.Stop();  // idempotent
    EXPECT_FALSE(node.Running());
  }
  // With the node gone, the folder holds the engine's files and no longer reads as empty.
  EXPECT_FALSE(ReadDataFolderState(folder).Empty);

  // Same id, address and folder as before, so the row written above must come back.
  TClusterNode again(1, address, address, folder);
  again.Start();
  EXPECT_EQ(LeaderSeenByShell(temp, address), address + "\n");
  const testing::TRunResult kept = testing::RunEngineShell(temp, address, "probe", "SELECT n FROM kept");
  EXPECT_NE(kept.out.find("42"), std::string::npos) << kept.out << kept.err;
  // Destroyed while running: the destructor stops it first.
}

TEST(ClusterNode, ListensOnlyOnTheAddressGiven) {
  const testing::TTempFolder temp;
  const fs::path folder = temp.Path() / "cluster";
  PrepareDataFolder(folder);
  const unsigned short port = testing::FreePort();
  TClusterNode node(1, Loopback(port), Loopback(port), folder);
  node.Start();
  // Another loopback address of this host, on the same port: nobody there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in other{};
  other.sin_family = AF_INET;
  other.sin_port = htons(port);
  other.sin_addr.s_addr = htonl(0x7f000002);  // 127.0.0.2
  EXPECT_NE(::connect(probe, reinterpret_cast<const sockaddr*>(&other), sizeof other), 0);
  ::close(probe);
}

TEST(ClusterNode, AStartOnATakenAddressSaysWhy) {
  const testing::TTempFolder temp;
  const fs::path first = temp.Path() / "first";
  const fs::path second = temp.Path() / "second";
  PrepareDataFolder(first);
  PrepareDataFolder(second);
  const std::string address = Loopback(testing::FreePort());
  TClusterNode running(1, address, address, first);
  running.Start();
  // A second node with a folder of its own but the same address; its Start throws, and the message
  // ends with the system's reason.
  TClusterNode late(2, address, address, second);
  try {
    late.Start();
    ADD_FAILURE() << "a second node started on " << address;
  } catch (const EClusterNodeError& error) {
    EXPECT_EQ(std::string(error.what()), "the cluster's node cannot listen on " + address + ": Address already in use");
  }
  // A failed Start leaves the node not running.
  EXPECT_FALSE(late.Running());
}

TEST(ClusterNode, DataTheEngineCannotReadIsRefusedWithItsReason) {
  const testing::TTempFolder temp;
  const std::string address = Loopback(testing::FreePort());
  const fs::path damaged = temp.Path() / "damaged";
  PrepareDataFolder(damaged);
  // Overwrites the engine's metadata file with text it cannot read.
  std::ofstream(damaged / "metadata1") << "not the engine's metadata at all";
  try {
    // The constructor already throws, before any Start.
    TClusterNode node(1, address, address, damaged);
    ADD_FAILURE() << "the damaged folder was taken";
  } catch (const EClusterNodeError& error) {
    EXPECT_EQ(std::string(error.what()),
              "the cluster engine cannot make node 1 on its data folder '" + damaged.string() + "': its data is damaged");
  }
}

}  // namespace
}  // namespace vintrel::clusternode
