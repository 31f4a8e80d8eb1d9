/*
 * Hands out pooled connections through leases and takes them back. Acquire pops the most recently
 * returned idle connection that is not broken, or else calls the stored connect function. A
 * lease's destructor or move-assignment passes its connection to Return, which either keeps it
 * idle or closes it. The idle list, guarded by mutex_, is the only shared state. Connections to
 * close are moved into a local vector declared before the lock, so they are destroyed after the
 * lock is released.
 */
#include "cluster/ConnectionPool.h"

#include <algorithm>

namespace vintrel::cluster {

// The lambda owns the moved addresses and database name, so each later connect call uses them for
// the pool's whole life.
TConnectionPool::TConnectionPool(TClusterAddresses cluster, std::string database, std::size_t maxIdle)
    : TConnectionPool([cluster = std::move(cluster), database = std::move(database)] {
        return TClusterConnection::Connect(cluster, database);
      }, maxIdle) {}

TConnectionPool::TConnectionPool(TConnect connect, std::size_t maxIdle)
    : connect_(std::move(connect)), maxIdle_(maxIdle) {}

// The connection this lease already holds goes back first. The moved-from lease is left empty, so
// its destructor gives nothing back.
TConnectionPool::TLease& TConnectionPool::TLease::operator=(TLease&& other) noexcept {
  if (this != &other) {
    GiveBack();
    pool_ = other.pool_;
    connection_ = std::move(other.connection_);
  }
  return *this;
}

TConnectionPool::TLease::~TLease() { GiveBack(); }

// A moved-from lease holds no connection, so it gives nothing back.
void TConnectionPool::TLease::GiveBack() noexcept {
  if (connection_) pool_->Return(std::move(connection_));
}

TConnectionPool::TLease TConnectionPool::Acquire() {
  std::vector<std::unique_ptr<TClusterConnection>> unsound;  // closed outside the lock
  {
    std::lock_guard lock(mutex_);
    while (!idle_.empty()) {
      std::unique_ptr<TClusterConnection> connection = std::move(idle_.back());
      idle_.pop_back();
      // Broken idle connections are set aside and closed when Acquire returns, after the lock is
      // gone.
      if (!connection->Broken()) return TLease(*this, std::move(connection));
      unsound.push_back(std::move(connection));
    }
  }
  // connect_ runs outside the lock, so a slow leader search does not block other threads. Its
  // exception leaves Acquire with no lease made.
  return TLease(*this, connect_());
}

void TConnectionPool::Return(std::unique_ptr<TClusterConnection> connection) noexcept {
  std::vector<std::unique_ptr<TClusterConnection>> closing;  // closed outside the lock
  std::lock_guard lock(mutex_);
  if (connection->Broken()) {
    const std::string& lost = connection->Address();
    // Moves every idle connection to the lost address to the end and keeps the others in order, so
    // the most recently used one still stays last.
    const auto sameLeader = std::stable_partition(idle_.begin(), idle_.end(), [&](const auto& idle) {
      return idle->Address() != lost;
    });
    std::move(sameLeader, idle_.end(), std::back_inserter(closing));
    idle_.erase(sameLeader, idle_.end());
    closing.push_back(std::move(connection));
  } else if (connection->InTransaction() || idle_.size() >= maxIdle_) {
    closing.push_back(std::move(connection));
  } else {
    idle_.push_back(std::move(connection));
  }
}

std::size_t TConnectionPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

}  // namespace vintrel::cluster
