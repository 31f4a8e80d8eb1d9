#pragma once

#include <string>

#include "cluster/ClusterClient.h"
#include "cluster/protocol/Responses.h"

namespace vintrel::cluster {

// The error for a failure answer from the engine. `couldCommit`: the
// request could have made something durable if it ran (see
// TTransactionState::CouldCommit; cluster changes count as such).
// `breaksConnection` is set when the connection is of no further use (the
// node is no longer the leader).
EClusterError ErrorForFailure(const protocol::TFailure& failure, bool couldCommit, bool& breaksConnection);

// The error for a request whose answer never came (`detail`: why).
EClusterError ErrorForLostAnswer(bool couldCommit, const std::string& detail);

// The error for a request that could not be sent whole.
EClusterError ErrorForUnsent(const std::string& detail);

}  // namespace vintrel::cluster
