#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

struct dqlite_node;

namespace vintrel::clusternode {

// The node could not be made or started; the message says why, in the
// engine's words where it gave any.
class EClusterNodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// This process's node of the cluster: the engine's (dqlite's) node, which
// keeps its share of the replicated data in its folder, takes part in
// electing the leader and answers the engine's clients on its address. It
// runs on the engine's own threads (the node's loop, and a small pool that
// connects to the other nodes, through ConnectToPeer).
// Thread safety: one thread makes, starts, stops and destroys it.
class TClusterNode {
 public:
  // id: 1 and up. address: HOST:PORT where the other nodes and the clients
  // reach this node. bindAddress: the numeric IPv4:PORT it listens on (the
  // address with its name looked up); nothing else. folder: the node's
  // data, which must exist (PrepareDataFolder). Nothing listens yet.
  // Throws EClusterNodeError when the engine refuses the folder (its data
  // damaged, say).
  TClusterNode(std::uint64_t id, const std::string& address, const std::string& bindAddress,
               const std::filesystem::path& folder);
  // Stops the node if it runs.
  ~TClusterNode();
  TClusterNode(const TClusterNode&) = delete;
  TClusterNode& operator=(const TClusterNode&) = delete;

  // Binds the address and starts the node; node 1 with an empty folder
  // starts a new cluster with itself as its one voter, any other waits to
  // be added. Throws EClusterNodeError (the address taken, say). Once.
  void Start();
  // No new connections; the requests under way finish, then the node's
  // thread ends. Idempotent.
  void Stop() noexcept;

  std::uint64_t Id() const { return id_; }
  const std::string& Address() const { return address_; }
  bool Running() const { return running_; }

 private:
  const std::uint64_t id_;
  const std::string address_;
  const std::string bindAddress_;
  ::dqlite_node* node_ = nullptr;
  bool running_ = false;
};

}  // namespace vintrel::clusternode
