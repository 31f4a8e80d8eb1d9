#include "clusternode/ClusterNode.h"

// The engine's header declares C functions without saying so.
extern "C" {
#include <dqlite.h>
}

#include <cerrno>
#include <cstring>

#include "clusternode/PeerConnect.h"

namespace vintrel::clusternode {
namespace {

// The one-way network latency the engine derives its heartbeat and election
// timeouts from. With its default a cluster took 4-6 s to elect a new leader
// after the old one died (three in-process nodes on loopback, the leader
// stopped); 150 ms takes 3-4 s. Shorter is faster still (50 ms: 1.2-1.5 s),
// but then a slow process (the thread checker's build under load) sees
// elections come one after another, and the engine of Debian 12 ended its
// process in 3 of 3 runs at 50 ms and 1 of 3 at 100 ms (none at 150 ms and
// none at its default, tests/cluster/run).
constexpr unsigned kNetworkLatencyMs = 150;

// How many changes the engine's log holds before it takes a snapshot, and
// how many it keeps after one. It keeps its log in memory: with its
// defaults a node grew past 500 MB within 10,000 changes (bench/cluster/run,
// PARTS=growth); with these it stayed under 200 MB after 15,000. A node
// that falls further behind than the kept entries gets the snapshot.
constexpr unsigned kSnapshotThreshold = 1024;
constexpr unsigned kSnapshotTrailing = 1024;

// The engine's codes where it gives no message of its own (its consensus
// library's published codes).
std::string EngineCodeText(int code) {
  switch (code) {
    case 1: return "out of memory";
    case 6:   // malformed
    case 12:  // corrupt
      return "its data is damaged";
    case 14: return "a name is too long";
    case 18: return "an input/output error";
    case 19: return "the folder was not found";
    case 20: return "the folder cannot be used (is it a writable folder?)";
    case 21: return "permission denied";
    case 22: return "no space left on the device";
    default: return "error " + std::to_string(code);
  }
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// The engine's own message, when it left one.
std::string EngineMessage(::dqlite_node* node) {
  const char* message = node ? ::dqlite_node_errmsg(node) : nullptr;
  return message && *message ? std::string(": ") + message : std::string();
}

}  // namespace

TClusterNode::TClusterNode(std::uint64_t id, const std::string& address, const std::string& bindAddress,
                           const std::filesystem::path& folder)
    : id_(id), address_(address), bindAddress_(bindAddress) {
  const int status = ::dqlite_node_create(id, address.c_str(), folder.c_str(), &node_);
  if (status != 0) {
    const std::string reason = EngineCodeText(status) + EngineMessage(node_);
    if (node_) ::dqlite_node_destroy(node_);
    throw EClusterNodeError("the cluster engine cannot make node " + std::to_string(id) + " on its data folder " +
                            Quoted(folder.string()) + ": " + reason);
  }
  if (::dqlite_node_set_connect_func(node_, &ConnectToPeer, nullptr) != 0) {
    ::dqlite_node_destroy(node_);
    throw EClusterNodeError("the cluster engine takes no connect function");
  }
}

TClusterNode::~TClusterNode() {
  Stop();
  ::dqlite_node_destroy(node_);
}

void TClusterNode::Start() {
  errno = 0;
  if (const int status = ::dqlite_node_set_bind_address(node_, bindAddress_.c_str()); status != 0) {
    // The engine leaves the system's reason of its failed socket call in errno.
    const int error = errno;
    throw EClusterNodeError("the cluster's node cannot listen on " + bindAddress_ + ": " +
                            (status == DQLITE_ERROR && error ? std::strerror(error) : "the engine cannot use it"));
  }
  if (const int status = ::dqlite_node_set_network_latency_ms(node_, kNetworkLatencyMs); status != 0) {
    throw EClusterNodeError("the cluster engine takes no network latency: " + EngineCodeText(status));
  }
  if (const int status = ::dqlite_node_set_snapshot_params(node_, kSnapshotThreshold, kSnapshotTrailing); status != 0) {
    throw EClusterNodeError("the cluster engine takes no snapshot settings: " + EngineCodeText(status));
  }
  if (const int status = ::dqlite_node_start(node_); status != 0) {
    const std::string message = EngineMessage(node_);
    throw EClusterNodeError("the cluster's node " + std::to_string(id_) + " did not start" +
                            (message.empty() ? ": " + EngineCodeText(status) : message));
  }
  running_ = true;
}

void TClusterNode::Stop() noexcept {
  if (!running_) return;
  running_ = false;
  ::dqlite_node_stop(node_);
}

}  // namespace vintrel::clusternode
