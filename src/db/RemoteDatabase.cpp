/*
 * Holds the process-wide remote database in a function-local static shared_ptr that is only
 * replaced and read through std::atomic_store and std::atomic_load.
 */
#include "db/RemoteDatabase.h"

#include <atomic>

namespace vintrel::db {

namespace {

std::shared_ptr<TRemoteDatabase>& Served() {
  static std::shared_ptr<TRemoteDatabase> database;
  return database;
}

}  // namespace

void ServeConnectionsFrom(std::shared_ptr<TRemoteDatabase> database) {
  std::atomic_store(&Served(), std::move(database));
}

std::shared_ptr<TRemoteDatabase> RemoteDatabaseOfConnections() { return std::atomic_load(&Served()); }

}  // namespace vintrel::db
