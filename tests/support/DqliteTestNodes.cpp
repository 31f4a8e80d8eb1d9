/*
 * Runs a cluster of engine nodes inside the test process. TDqliteNode creates, binds and starts
 * one node and stops it at most once; TDqliteCluster takes distinct free loopback ports, starts a
 * node per port, waits for node 1 to lead, then adds each other node through the cluster client
 * and makes it a voter. WaitForLeader polls the running nodes until one names a running leader,
 * and gives up after a fixed wait.
 */
#include "support/DqliteTestNodes.h"

// The engine's header declares its functions without C linkage.
extern "C" {
#include <dqlite.h>
}

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/FreePorts.h"

namespace vintrel::testing {

namespace {

// Generous: under the thread checker an election takes many times longer.
constexpr std::chrono::seconds kReadyWait{60};
// Pause between two leader queries while waiting.
constexpr std::chrono::milliseconds kPollPause{20};

// A nonzero rc becomes an exception naming the call and its code, with the node's own message
// added when it has one.
void Check(int rc, dqlite_node* node, const char* what) {
  if (rc == 0) return;
  std::string message = std::string(what) + " failed (" + std::to_string(rc) + ")";
  if (node != nullptr && dqlite_node_errmsg(node) != nullptr) message += ": " + std::string(dqlite_node_errmsg(node));
  throw std::runtime_error(message);
}

}  // namespace

TDqliteNode::TDqliteNode(std::uint64_t id, std::string address, const std::string& dataFolder)
    : id_(id), address_(std::move(address)) {
  // A client that closes while the engine writes would end the test
  // process otherwise, as it would end the server (which ignores it too).
  std::signal(SIGPIPE, SIG_IGN);
  std::filesystem::create_directories(dataFolder);
  // node_ goes to Check so a failed create can still report the node's message.
  Check(dqlite_node_create(id, address_.c_str(), dataFolder.c_str(), &node_), node_, "dqlite_node_create");
  // A constructor that throws runs no destructor, so a node that failed to bind or start is
  // destroyed here.
  try {
    Check(dqlite_node_set_bind_address(node_, address_.c_str()), node_, "dqlite_node_set_bind_address");
    Check(dqlite_node_start(node_), node_, "dqlite_node_start");
  } catch (...) {
    dqlite_node_destroy(node_);
    throw;
  }
  // Set only after a successful start, so Stop stops only a started node.
  running_ = true;
}

TDqliteNode::~TDqliteNode() {
  Stop();
  dqlite_node_destroy(node_);
}

void TDqliteNode::Stop() {
  // A second Stop, or the destructor after a Stop, does nothing.
  if (!running_) return;
  running_ = false;
  dqlite_node_stop(node_);
}

TDqliteCluster::TDqliteCluster(int nodes) {
  // Ports taken in one call are bound together, so no two nodes share one.
  const std::vector<unsigned short> ports = FreePorts(nodes);
  for (int i = 0; i < nodes; ++i) {
    const auto id = static_cast<std::uint64_t>(i + 1);
    nodes_.push_back(std::make_unique<TDqliteNode>(id, "127.0.0.1:" + std::to_string(ports[static_cast<std::size_t>(i)]),
                                                   folder_.File("node" + std::to_string(id))));
  }
  // The others can be added only once node 1 leads the new cluster.
  WaitForLeader();
  const cluster::TClusterAddresses addresses = Addresses();
  // Starts at index 1: node 1 is already a member as the bootstrapping node.
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    cluster::AddNode(addresses, nodes_[i]->Id(), nodes_[i]->Address());
    cluster::AssignRole(addresses, nodes_[i]->Id(), cluster::ENodeRole::Voter);
  }
}

cluster::TClusterAddresses TDqliteCluster::Addresses(std::chrono::milliseconds leaderWait) const {
  cluster::TClusterAddresses addresses;
  for (const auto& node : nodes_) addresses.nodes.push_back(node->Address());
  addresses.leaderWait = leaderWait;
  return addresses;
}

// Only running nodes are asked, and a leader counts only if it is itself running and, for a
// nonzero id, has that id.
cluster::TNodeInfo TDqliteCluster::WaitForLeader(std::uint64_t id) const {
  const auto deadline = std::chrono::steady_clock::now() + kReadyWait;
  cluster::TClusterAddresses running;
  for (const auto& node : nodes_) {
    if (node->Running()) running.nodes.push_back(node->Address());
  }
  for (;;) {
    cluster::TNodeInfo leader = cluster::ClusterLeader(running);
    for (const auto& node : nodes_) {
      if (node->Running() && node->Address() == leader.address && (id == 0 || leader.id == id)) return leader;
    }
    // After kReadyWait without such a leader the wait throws instead of hanging the test.
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("the test cluster elected no leader");
    std::this_thread::sleep_for(kPollPause);
  }
}

}  // namespace vintrel::testing
