#include <variant>

#include "cluster/ClusterClient.h"
#include "cluster/FailureMapping.h"
#include "cluster/LeaderSearch.h"
#include "cluster/protocol/Requests.h"
#include "cluster/protocol/ResultCodes.h"

namespace vintrel::cluster {

namespace {

using std::chrono::milliseconds;

// Whether a request changes the cluster: a lost answer to one may or may
// not have taken effect.
enum class EEffect { Reads, Changes };

template <typename TAnswer>
TAnswer AnswerOf(protocol::TResponse response, EEffect effect, const char* wanted) {
  if (auto* answer = std::get_if<TAnswer>(&response)) return std::move(*answer);
  if (auto* failure = std::get_if<protocol::TFailure>(&response)) {
    // The engine's busy here is a change of the cluster still in progress,
    // not a lock: its own text says so.
    if (protocol::PrimaryCode(static_cast<int>(failure->code)) == protocol::kSqliteBusy) {
      throw EClusterError(EClusterError::EKind::Busy, static_cast<int>(failure->code), failure->message);
    }
    bool breaks = false;
    throw ErrorForFailure(*failure, effect == EEffect::Changes, breaks);
  }
  throw EClusterError(EClusterError::EKind::Protocol, 0,
                      std::string("the cluster answered with another message than the expected ") + wanted);
}

// One request on a short connection to the leader. When the node turns
// out not to lead any more before it acted (NoLeader), the leader is
// looked for again while the wait lasts.
template <typename TAnswer>
TAnswer OnLeader(const TClusterAddresses& cluster, const std::string& request, EEffect effect, const char* wanted) {
  const auto deadline = std::chrono::steady_clock::now() + cluster.leaderWait;
  for (;;) {
    TWireChannel channel = ConnectToLeader(cluster);
    try {
      channel.Send(request, cluster.replyWait);
    } catch (const ETransportError& error) {
      throw ErrorForUnsent(error.what());
    }
    try {
      return AnswerOf<TAnswer>(channel.Receive(cluster.replyWait), effect, wanted);
    } catch (const ETransportError& error) {
      throw ErrorForLostAnswer(effect == EEffect::Changes, error.what());
    } catch (const EClusterError& error) {
      if (error.Kind() != EClusterError::EKind::NoLeader || std::chrono::steady_clock::now() >= deadline) throw;
    }
  }
}

}  // namespace

const char* RoleName(ENodeRole role) {
  switch (role) {
    case ENodeRole::Voter: return "voter";
    case ENodeRole::Standby: return "standby";
    case ENodeRole::Spare: return "spare";
  }
  return "unknown";
}

std::vector<TNodeInfo> ClusterNodes(const TClusterAddresses& cluster) {
  return OnLeader<protocol::TNodeList>(cluster, protocol::EncodeCluster(), EEffect::Reads, "node list").nodes;
}

TNodeInfo ClusterLeader(const TClusterAddresses& cluster) { return AskForLeader(cluster); }

void AddNode(const TClusterAddresses& cluster, std::uint64_t id, const std::string& address) {
  OnLeader<protocol::TAcknowledgement>(cluster, protocol::EncodeAdd(id, address), EEffect::Changes, "acknowledgement");
}

void AssignRole(const TClusterAddresses& cluster, std::uint64_t id, ENodeRole role) {
  OnLeader<protocol::TAcknowledgement>(cluster, protocol::EncodeAssign(id, role), EEffect::Changes, "acknowledgement");
}

void RemoveNode(const TClusterAddresses& cluster, std::uint64_t id) {
  OnLeader<protocol::TAcknowledgement>(cluster, protocol::EncodeRemove(id), EEffect::Changes, "acknowledgement");
}

void TransferLeadership(const TClusterAddresses& cluster, std::uint64_t id) {
  OnLeader<protocol::TAcknowledgement>(cluster, protocol::EncodeTransfer(id), EEffect::Changes, "acknowledgement");
}

TDatabaseDump DumpDatabase(const TClusterAddresses& cluster, const std::string& database) {
  return OnLeader<TDatabaseDump>(cluster, protocol::EncodeDump(database), EEffect::Reads, "files");
}

}  // namespace vintrel::cluster
