// The cluster's own requests on three real nodes: the members and their
// roles, moving the leadership (and a pool that follows it), a leader that
// dies, removing a member, and a dump that SQLite opens.
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cluster/ClusterClient.h"
#include "cluster/ConnectionPool.h"
#include "support/DqliteTestNodes.h"
#include "support/FreePorts.h"
#include "support/TempFolder.h"

namespace vintrel::cluster {
namespace {

using EKind = EClusterError::EKind;
using vintrel::testing::TDqliteCluster;

// The name under which the cluster holds the database the pool, the connection and the dump all
// use.
constexpr const char* kDatabase = "Mydata.db3";

// Maps a node id to its position in cluster, or -1 when no node has it.
int IndexOf(TDqliteCluster& cluster, std::uint64_t id) {
  for (int i = 0; i < cluster.Size(); ++i) {
    if (cluster.Node(i).Id() == id) return i;
  }
  return -1;
}

TEST(ClusterMembershipTest, ThreeVotersLeadershipMovesAndThePoolFollows) {
  TDqliteCluster cluster(3);
  const TClusterAddresses addresses = cluster.Addresses();

  std::vector<TNodeInfo> nodes = ClusterNodes(addresses);
  ASSERT_EQ(nodes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // ClusterNodes is checked index by index, so its order must match the order the nodes were
    // created.
    EXPECT_EQ(nodes[static_cast<std::size_t>(i)].id, cluster.Node(i).Id());
    EXPECT_EQ(nodes[static_cast<std::size_t>(i)].address, cluster.Node(i).Address());
    EXPECT_STREQ(RoleName(nodes[static_cast<std::size_t>(i)].role), "voter");
  }

  TConnectionPool pool(addresses, kDatabase);
  const TNodeInfo first = ClusterLeader(addresses);
  {
    auto lease = pool.Acquire();
    EXPECT_EQ(lease->Address(), first.address);
    lease->Exec("create table t(a)", {});
    lease->Exec("insert into t values(1)", {});
  }
  ASSERT_EQ(pool.IdleCount(), 1u);

  // Picks node 2 when node 1 leads, otherwise node 1, so the target is never the current leader.
  const std::uint64_t next = first.id == 1 ? 2 : 1;
  TransferLeadership(addresses, next);
  cluster.WaitForLeader(next);
  {
    // The idle connection still reaches the old leader, which refuses the
    // statement before running it; the connection is then broken.
    auto stale = pool.Acquire();
    // The same address as before shows the pool handed back the idle connection instead of
    // reconnecting.
    EXPECT_EQ(stale->Address(), first.address);
    try {
      stale->Exec("insert into t values(2)", {});
      ADD_FAILURE() << "the old leader ran a statement";
    } catch (const EClusterError& error) {
      EXPECT_EQ(error.Kind(), EKind::NoLeader) << error.what();
    }
    // A broken connection lets the next Acquire reach the new leader.
    EXPECT_TRUE(stale->Broken());
  }
  {
    auto lease = pool.Acquire();
    EXPECT_EQ(lease->Address(), cluster.Node(IndexOf(cluster, next)).Address());
    lease->Exec("insert into t values(3)", {});
    // "1,3" shows the refused insert of 2 wrote nothing.
    EXPECT_EQ(lease->Query("select group_concat(a) from t", {}).cells.at(0).bytes, "1,3");
  }

  // The leader dies: its connections close, and a new leader is elected
  // among the two left.
  cluster.Node(IndexOf(cluster, next)).Stop();
  // Without an id, waits for whichever node becomes leader.
  const TNodeInfo third = cluster.WaitForLeader();
  EXPECT_NE(third.id, next);
  {
    auto lease = pool.Acquire();
    EXPECT_EQ(lease->Address(), third.address);
    // Both committed rows survive the old leader's death.
    EXPECT_EQ(lease->Query("select count(*) from t", {}).cells.at(0).integer, 2);
  }

  // A voter that is gone for good is taken out.
  RemoveNode(addresses, next);
  nodes = ClusterNodes(addresses);
  EXPECT_EQ(nodes.size(), 2u);
  for (const TNodeInfo& node : nodes) EXPECT_NE(node.id, next);
}

TEST(ClusterMembershipTest, ANewNodeJoinsAsSpareThenVoter) {
  TDqliteCluster cluster(1);
  vintrel::testing::TTempFolder folder;
  // The joining node runs outside the cluster object, on a free port with its own data folder.
  vintrel::testing::TDqliteNode joining(2, "127.0.0.1:" + std::to_string(vintrel::testing::FreePort()),
                                        folder.File("node2"));
  const TClusterAddresses addresses = cluster.Addresses();
  AddNode(addresses, 2, joining.Address());
  std::vector<TNodeInfo> nodes = ClusterNodes(addresses);
  ASSERT_EQ(nodes.size(), 2u);
  // The new node is listed second and starts as a spare.
  EXPECT_EQ(nodes[1].role, ENodeRole::Spare);
  AssignRole(addresses, 2, ENodeRole::Voter);
  nodes = ClusterNodes(addresses);
  EXPECT_EQ(nodes[1].role, ENodeRole::Voter);
  // Adding it again is refused by the engine, as SQLite-style error text.
  try {
    AddNode(addresses, 2, joining.Address());
    ADD_FAILURE() << "added twice";
  } catch (const EClusterError& error) {
    EXPECT_EQ(error.Kind(), EKind::Sql) << error.what();
  }
}

std::string WriteFile(const std::string& bytes, const std::filesystem::path& path) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path.string();
}

TEST(ClusterMembershipTest, ADumpOpensWithSQLite) {
  TDqliteCluster cluster(1);
  const TClusterAddresses addresses = cluster.Addresses();
  auto connection = TClusterConnection::Connect(addresses, kDatabase);
  connection->Exec("create table product(codeID text primary key, p_name text)", {});
  for (int i = 0; i < 500; ++i) {
    connection->Exec("insert into product values(?, ?)",
                     {TWireValue::Text("C" + std::to_string(i)), TWireValue::Text("名前 " + std::to_string(i))});
  }
  const TDatabaseDump dump = DumpDatabase(addresses, kDatabase);
  ASSERT_FALSE(dump.database.empty());

  vintrel::testing::TTempFolder folder;
  const std::string path = WriteFile(dump.database, folder.Path() / "dump.db3");
  // SQLite finds the log under the database name plus -wal, so rows held only in the log are read
  // from this file.
  WriteFile(dump.wal, folder.Path() / "dump.db3-wal");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Closes the database on every exit, including a failing ASSERT, which returns early.
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(db, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*), max(p_name) from product", -1, &statement, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(statement, 0), 500);
  // max compares text, so "名前 99" beats "名前 499" because '9' sorts after '4'.
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), "名前 99");
  sqlite3_finalize(statement);
}

}  // namespace
}  // namespace vintrel::cluster
