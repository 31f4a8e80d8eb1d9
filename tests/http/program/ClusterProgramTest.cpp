/*
 * Runs the real program as separate processes in cluster mode, each in its own folder, on free
 * loopback ports. The program's output is then compared with what is expected. Cluster state is
 * read by running the program again with --cluster-status and reducing its table to a one-line
 * summary, which is polled until it matches. One test covers command lines refused with status 2.
 * Another covers a node and a command that fail at run time with status 1. The last two cover a
 * three-node cluster with a leadership transfer and a removal, and a node that keeps retrying its
 * join until a member comes up.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/EngineShell.h"
#include "support/FreePorts.h"
#include "support/ScopedEnvironment.h"

namespace vintrel::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Returns the whole text when it holds no newline, because npos as a length takes everything.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string Loopback(unsigned short port) { return "127.0.0.1:" + std::to_string(port); }

// Polls every 100 ms and returns true as soon as the condition holds. It returns false on the
// first failed check made after the deadline, so the condition is always tried at least once.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// One node: the program in a folder of its own, on its HTTP port, with its
// node's address.
struct TNode {
  // The port the test's HTTP client talks to.
  unsigned short httpPort = 0;
  // The cluster address in HOST:PORT form, given to other nodes as their join target.
  std::string address;
  // Owns the process, so dropping the node ends its handle on the program.
  std::unique_ptr<TProgramUnderTest> program;
};

// Only a non-empty join adds --cluster-join. Without it the node must start a new cluster, which
// the refusal test shows only node 1 may do.
TNode StartNode(std::uint64_t id, unsigned short httpPort, unsigned short clusterPort, const std::string& join = "") {
  TNode node;
  node.httpPort = httpPort;
  node.address = Loopback(clusterPort);
  std::vector<std::string> arguments{"--port", std::to_string(httpPort), "--cluster-id", std::to_string(id),
                                     "--cluster-address", node.address};
  // The join may list several members separated by commas, as node three's does.
  if (!join.empty()) arguments.insert(arguments.end(), {"--cluster-join", join});
  node.program = std::make_unique<TProgramUnderTest>("<html></html>", "", std::nullopt, arguments);
  return node;
}

// An orderly end on SIGTERM: status 0.
void ExpectOrderlyStop(TNode& node) {
  // Within a void helper a failed ASSERT only leaves the helper, and the calling test keeps
  // running.
  node.program->Send(SIGTERM);
  const std::optional<int> status = node.program->WaitForEnd(30s);
  ASSERT_TRUE(status.has_value()) << node.address << " still runs 30 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << node.address << ": wait status " << *status;
}

struct TStatusRow {
  std::uint64_t id = 0;
  std::string address;
  std::string role;
  bool leader = false;
};

// --cluster-status's rows, or nothing when it failed.
std::optional<std::vector<TStatusRow>> ClusterStatus(const TTempFolder& scratch, const std::string& members) {
  // A non-zero exit, such as no reachable leader, gives nothing instead of an empty member list.
  const TRunResult result = RunTool(scratch, VINTREL_SERVER_BINARY, {"--cluster-status", "--cluster-join", members});
  if (result.exitCode != 0) return std::nullopt;
  std::istringstream lines(result.out);
  std::string line;
  std::getline(lines, line);  // the heading
  std::vector<TStatusRow> rows;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TStatusRow row;
    std::string leader;
    // Each row is read as id, address, role and an optional fourth word. A missing field leaves
    // its default, so a row without the fourth word counts as a follower.
    fields >> row.id >> row.address >> row.role >> leader;
    row.leader = leader == "leader";
    rows.push_back(row);
  }
  return rows;
}

// "1 voter leader, 2 voter": the ids and roles, and which one leads.
std::string Summary(const std::vector<TStatusRow>& rows) {
  std::string summary;
  for (const TStatusRow& row : rows) {
    summary += (summary.empty() ? "" : ", ") + std::to_string(row.id) + " " + row.role + (row.leader ? " leader" : "");
  }
  return summary;
}

// Seen changes only when the tool answers, so a failed wait can still report the last status
// actually read.
bool StatusIs(const TTempFolder& scratch, const std::string& members, const std::string& wanted, std::string& seen) {
  const auto rows = ClusterStatus(scratch, members);
  if (!rows) return false;
  seen = Summary(*rows);
  return seen == wanted;
}

// The real program with cluster settings that cannot work: each refused
// before anything starts, with its reason and status 2, and nothing made.
TEST(ClusterProgram, RefusesASetupThatCannotWorkWithStatusTwo) {
  // Each case is a command line, plus an optional value for the id variable, plus the start of the
  // error's first line.
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> idVariable;  // VINTREL_CLUSTER_ID
    std::string firstLine;                  // its start, for the long ones
  };
  const unsigned short port = FreePort();
  // A free port makes the addresses well-formed, so each case fails for its own reason and not on
  // the address.
  const std::string node = Loopback(port);
  const Case cases[] = {
      {{"--cluster-id", "0"}, {}, "vintrel: --cluster-id: '0' is not a node id (a whole number from 1)"},
      {{}, "first", "vintrel: VINTREL_CLUSTER_ID: 'first' is not a node id (a whole number from 1)"},
      {{"--cluster-id", "1"},
       {},
       "vintrel: --cluster-id needs --cluster-address HOST:PORT: the address this node listens on, where the "
       "other nodes reach it"},
      {{"--cluster-id", "1", "--cluster-address", "127.0.0.1"},
       {},
       "vintrel: --cluster-address: '127.0.0.1' is not HOST:PORT (such as 192.0.2.1:9001 or node1.example.org:9001; "
       "port 1-65535)"},
      {{"--cluster-id", "1", "--cluster-address", "0.0.0.0:" + std::to_string(port)},
       {},
       "vintrel: --cluster-address: '0.0.0.0:" + std::to_string(port) +
           "' is every interface of this host. The cluster's port speaks plain, unauthenticated TCP"},
      {{"--cluster-id", "1", "--cluster-address", "[::1]:" + std::to_string(port)},
       {},
       "vintrel: --cluster-address: '[::1]:" + std::to_string(port) +
           "': the cluster engine of this system (dqlite 1.11) takes IPv4 addresses and host names only, not IPv6"},
      {{"--cluster-id", "1", "--cluster-address", node, "--cluster-join", node + ",127.0.0.1"},
       {},
       "vintrel: --cluster-join: '127.0.0.1' is not HOST:PORT"},
      {{"--cluster-id", "2", "--cluster-address", node},
       {},
       "vintrel: node 2 is not yet a member of a cluster (its data folder 'DataBase/cluster' is new) and has no way "
       "into one: give --cluster-join HOST:PORT of a member (only node 1 starts a new cluster)"},
      {{"--cluster-id", "1", "--cluster-address", node, "--cluster-dir", "wwwroot/index.html"},
       {},
       "vintrel: the cluster's data folder 'wwwroot/index.html' is not a folder: Not a directory"},
      {{"--cluster-join", node},
       {},
       "vintrel: --cluster-join (or its variable) is a cluster setting: give --cluster-id N too for cluster mode, or "
       "leave it out"},
      {{"--cluster-status"}, {}, "vintrel: --cluster-status needs the cluster's members: --cluster-join HOST:PORT"},
  };
  // Each case gets a fresh program folder, so the check that DataBase is absent is not affected by
  // earlier cases.
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.arguments) + " " + c.idVariable.value_or("");
    // Applies the case's value for the id variable while this program runs.
    const TScopedEnvironment idVariable("VINTREL_CLUSTER_ID", c.idVariable);
    TProgramUnderTest program("<html></html>", "", std::nullopt, c.arguments);
    const std::optional<int> status = program.WaitForEnd(20s);
    ASSERT_TRUE(status.has_value()) << label << ": still running";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << label << ": wait status " << *status;
    // A prefix match, because the long reasons continue past what the table spells out.
    EXPECT_TRUE(FirstLine(program.Errors()).starts_with(c.firstLine)) << label << ": " << program.Errors();
    EXPECT_NE(program.Errors().find("Try 'vintrel --help'"), std::string::npos) << label;
    EXPECT_EQ(program.Output(), "") << label;
    // Refusal comes before any data folder is created.
    EXPECT_FALSE(fs::exists(program.Folder() / "DataBase")) << label;
  }
}

TEST(ClusterProgram, ANodeThatCannotStartAndACommandThatFindsNoClusterEndWithStatusOne) {
  // ports[0] is the node's HTTP port and ports[1] its cluster port, which this test occupies
  // itself.
  const std::vector<unsigned short> ports = FreePorts(2);
  const std::string taken = Loopback(ports[1]);
  // Someone else listens on the node's address.
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(ports[1]);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Binding on loopback and listening makes the node's cluster address already in use.
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  TNode node = StartNode(1, ports[0], ports[1]);
  const std::optional<int> status = node.program->WaitForEnd(20s);
  ::close(holder);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status;
  EXPECT_EQ(FirstLine(node.program->Errors()),
            "Error: the cluster's node cannot listen on " + taken + ": Address already in use");
  // The HTTP listener never started.
  EXPECT_EQ(THttpTestClient(ports[0]).SendRaw("GET /$/ping HTTP/1.1\r\n\r\n"), "");

  const TTempFolder scratch;
  // Nothing listens on the cluster address any more, so the status command reaches no leader.
  const TRunResult answer = RunTool(scratch, VINTREL_SERVER_BINARY, {"--cluster-status", "--cluster-join", taken});
  EXPECT_EQ(answer.exitCode, 1);
  EXPECT_TRUE(answer.err.starts_with("vintrel: --cluster-status: no leader of the cluster could be reached"))
      << answer.err;
}

// Three programs in cluster mode: node 1 starts the cluster, 2 and 3 join
// through it; the status lists three voters and one leader; the leadership
// goes to node 2 on --cluster-transfer 2; after --cluster-remove 3 the
// status lists two.
TEST(ClusterProgram, ThreeNodesMakeAClusterAndANodeIsRemoved) {
  // The first three ports are the HTTP ports of nodes one to three, and the last three are their
  // cluster ports.
  const std::vector<unsigned short> ports = FreePorts(6);
  const TTempFolder scratch;
  TNode one = StartNode(1, ports[0], ports[3]);
  // Node one must be up before the others, because they join through it.
  ASSERT_TRUE(one.program->WaitForStart()) << one.program->Output();
  TNode two = StartNode(2, ports[1], ports[4], one.address);
  // Node three lists two members to join through, separated by a comma.
  TNode three = StartNode(3, ports[2], ports[5], one.address + "," + Loopback(ports[4]));
  std::string seen;
  ASSERT_TRUE(WaitUntil([&] { return StatusIs(scratch, one.address, "1 voter leader, 2 voter, 3 voter", seen); }))
      << "last status: " << seen << "\n"
      << two.program->Output() << three.program->Output();
  // Nodes two and three are the ones that joined, so only they have a join thread and a pending
  // note.
  for (TNode* node : {&two, &three}) {
    const fs::path folder = node->program->Folder() / "DataBase" / "cluster";
    // The join's thread says so and removes its note just after the status
    // shows the voter: both are waited for, not assumed.
    EXPECT_TRUE(WaitUntil([&] {
      return node->program->Output().find("joined the cluster as a voter") != std::string::npos &&
             !fs::exists(folder / "vintrel-join-pending");
    })) << node->program->Output();
    EXPECT_EQ(THttpTestClient(node->httpPort).Get("/$/ping").Body, "Pong");
    // The engine's files are there, kept private.
    EXPECT_FALSE(fs::is_empty(folder));
    struct stat status {};
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // Only the permission bits are compared: owner read, write and search, nothing for group or
    // others.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
  }
  // The engine's own shell sees the same members.
  if (EngineShellInstalled()) {
    const TRunResult cluster = RunEngineShell(scratch, one.address, "probe", ".cluster");
    std::vector<std::string> members;
    std::istringstream lines(cluster.out);
    for (std::string line; std::getline(lines, line);) members.push_back(line);
    // Sorted so that the comparison does not depend on the order the shell lists members in.
    std::sort(members.begin(), members.end());
    EXPECT_EQ(members, (std::vector<std::string>{"1|" + one.address + "|voter", "2|" + two.address + "|voter",
                                                 "3|" + three.address + "|voter"}))
        << cluster.out << cluster.err;
  }

  // The request goes through node three, which does not lead.
  const TRunResult transferred =
      RunTool(scratch, VINTREL_SERVER_BINARY, {"--cluster-transfer", "2", "--cluster-join", three.address});
  EXPECT_EQ(transferred.exitCode, 0) << transferred.err;
  EXPECT_EQ(transferred.out, "Node 2 leads the cluster.\n");
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(scratch, one.address, "1 voter, 2 voter leader, 3 voter", seen); }))
      << "last status: " << seen;

  const TRunResult removed =
      RunTool(scratch, VINTREL_SERVER_BINARY, {"--cluster-remove", "3", "--cluster-join", two.address});
  EXPECT_EQ(removed.exitCode, 0) << removed.err;
  EXPECT_EQ(removed.out, "Node 3 is no longer a member of the cluster.\n");
  EXPECT_TRUE(WaitUntil([&] { return StatusIs(scratch, one.address, "1 voter, 2 voter leader", seen); }))
      << "last status: " << seen;

  // Node three, no longer a member, stops first, then the two remaining nodes.
  for (TNode* node : {&three, &two, &one}) ExpectOrderlyStop(*node);
}

// A node whose members cannot be reached starts all the same, serves, says
// in its log that it keeps trying, and joins once a member is up.
TEST(ClusterProgram, ANewNodeKeepsTryingToJoinUntilAMemberIsUp) {
  // ports[2] is node one's future cluster port. Nothing listens on it while node two starts.
  const std::vector<unsigned short> ports = FreePorts(4);
  const TTempFolder scratch;
  // Node two joins through an address where nothing listens yet.
  TNode two = StartNode(2, ports[1], ports[3], Loopback(ports[2]));
  ASSERT_TRUE(two.program->WaitForStart());
  // The node answers HTTP before it belongs to any cluster.
  EXPECT_EQ(THttpTestClient(two.httpPort).Get("/$/ping").Body, "Pong");
  ASSERT_TRUE(WaitUntil([&] {
    return two.program->Output().find("Warning: Cluster: node 2 (" + two.address + ") cannot join through " +
                                      Loopback(ports[2]) + " yet: ") != std::string::npos;
  })) << two.program->Output();
  // The pending note stays in the data folder while the join has not succeeded.
  EXPECT_TRUE(fs::exists(two.program->Folder() / "DataBase" / "cluster" / "vintrel-join-pending"));

  // Node one takes the very address node two keeps retrying.
  TNode one = StartNode(1, ports[0], ports[2]);
  std::string seen;
  ASSERT_TRUE(WaitUntil([&] { return StatusIs(scratch, one.address, "1 voter leader, 2 voter", seen); }))
      << "last status: " << seen << "\n"
      << two.program->Output();
  EXPECT_TRUE(WaitUntil([&] {
    return two.program->Output().find("Cluster: node 2 (" + two.address + ") joined the cluster as a voter after ") !=
           std::string::npos;
  })) << two.program->Output();
  ExpectOrderlyStop(two);
  ExpectOrderlyStop(one);
}

}  // namespace
}  // namespace vintrel::testing
