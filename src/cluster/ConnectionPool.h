#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"
#include "cluster/ClusterLimits.h"

namespace vintrel::cluster {

// Connections to the cluster's leader for one database, shared by the
// whole process. Acquire hands out a lease on a connection: an idle one that
// is still sound, else a new one (Connect, which finds the current leader).
// The lease gives the connection back when it goes, unless it is broken or
// still inside a transaction (then it is closed, and the engine rolls the
// transaction back). An explicit transaction keeps its lease from BEGIN to
// COMMIT or ROLLBACK: the lease is the pin.
//
// Leader changes: a connection that fails marks itself broken and is not
// taken back; when one comes back broken, the idle ones to the same address
// are closed too, as they lead to the same lost leader. New connections find
// the new leader.
//
// Thread safety: Acquire from any thread; a lease and its connection belong
// to one thread at a time. The pool must outlive its leases.
class TConnectionPool {
 public:
  using TConnect = std::function<std::unique_ptr<TClusterConnection>()>;

  TConnectionPool(TClusterAddresses cluster, std::string database,
                  std::size_t maxIdle = kDefaultMaxIdleConnections);
  // With the way to make a new connection given (tests).
  TConnectionPool(TConnect connect, std::size_t maxIdle);
  TConnectionPool(const TConnectionPool&) = delete;
  TConnectionPool& operator=(const TConnectionPool&) = delete;

  class TLease {
   public:
    TLease(TLease&& other) noexcept = default;
    TLease& operator=(TLease&& other) noexcept;
    ~TLease();

    TClusterConnection& operator*() const { return *connection_; }
    TClusterConnection* operator->() const { return connection_.get(); }

   private:
    friend class TConnectionPool;
    TLease(TConnectionPool& pool, std::unique_ptr<TClusterConnection> connection)
        : pool_(&pool), connection_(std::move(connection)) {}
    void GiveBack() noexcept;

    TConnectionPool* pool_;
    std::unique_ptr<TClusterConnection> connection_;
  };

  // A sound idle connection, else a new one: EClusterError(NoLeader) when no
  // leader is reached within the cluster's wait.
  TLease Acquire();
  std::size_t IdleCount() const;

 private:
  void Return(std::unique_ptr<TClusterConnection> connection) noexcept;

  TConnect connect_;
  std::size_t maxIdle_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<TClusterConnection>> idle_;  // most recently used last
};

}  // namespace vintrel::cluster
