/*
 * Finds the cluster's leader by asking nodes over TWireChannel. ConnectToLeader goes through the
 * configured addresses in rounds, pausing between rounds, until one attempt gives a channel to a
 * node that names itself leader or the leaderWait deadline passes. Each connect and each question
 * is capped by the time left. AskForLeader asks each node once and returns the first non-empty
 * answer. A failure answer from a node becomes ETransportError, so the search treats that node
 * like an unreachable one and moves on.
 */
#include "cluster/LeaderSearch.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <variant>

#include "cluster/ClusterLimits.h"
#include "cluster/protocol/Requests.h"

namespace vintrel::cluster {

namespace {

using TClock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Clamped at zero, so a passed deadline gives 0 ms, which the loops use as their stop test.
milliseconds Left(TClock::time_point deadline) {
  return std::max(milliseconds(0), std::chrono::duration_cast<milliseconds>(deadline - TClock::now()));
}

// Who the node on `channel` says leads.
TNodeInfo LeaderNamedBy(TWireChannel& channel, milliseconds wait) {
  protocol::TResponse response = channel.Exchange(protocol::EncodeLeader(), wait);
  if (auto* leader = std::get_if<TNodeInfo>(&response)) return std::move(*leader);
  if (auto* failure = std::get_if<protocol::TFailure>(&response)) {
    // Thrown as a transport error, so callers record it and try the next address rather than fail.
    throw ETransportError("asked for the leader, it answered \"" + failure->message + "\"");
  }
  throw EClusterError(EClusterError::EKind::Protocol, 0, "asked for the leader, the node sent something else");
}

// One attempt through `address`: a channel to the leader that names itself,
// or nothing (and why, in `problem`).
std::optional<TWireChannel> TryThrough(const std::string& address, TClock::time_point deadline,
                                       milliseconds replyWait, std::string& problem) {
  try {
    // Each step takes the smallest of its own cap and the time left. For example, with 300 ms
    // left, the connect gets 300 ms, not 2000.
    TWireChannel channel = TWireChannel::Open(address, std::min(kConnectTimeout, Left(deadline)));
    const TNodeInfo named = LeaderNamedBy(channel, std::min({replyWait, kLeaderQuestionWait, Left(deadline)}));
    if (named.address.empty()) {
      problem = address + " knows no leader";
      return std::nullopt;
    }
    // The addresses are compared as strings. A node that names itself keeps the channel already
    // open.
    if (named.address == address) return channel;
    // The node named another: that one must say so itself, as leadership may
    // have moved on since.
    TWireChannel leader = TWireChannel::Open(named.address, std::min(kConnectTimeout, Left(deadline)));
    // The other node is asked over its own new channel. The first channel closes when TryThrough
    // returns.
    if (LeaderNamedBy(leader, std::min({replyWait, kLeaderQuestionWait, Left(deadline)})).address == named.address) {
      return leader;
    }
    problem = named.address + " (named by " + address + ") is not the leader";
  } catch (const ETransportError& error) {
    problem = address + ": " + error.what();
  } catch (const EClusterError& error) {
    problem = address + ": " + error.what();
  }
  return std::nullopt;
}

}  // namespace

TWireChannel ConnectToLeader(const TClusterAddresses& cluster) {
  const auto deadline = TClock::now() + cluster.leaderWait;
  // With an empty nodes list the loop never runs, and this reason goes into the NoLeader message.
  std::string problem = "no node address is configured";
  while (!cluster.nodes.empty()) {
    for (const std::string& address : cluster.nodes) {
      // This break only ends the round. The check after the loop ends the search.
      if (Left(deadline) == milliseconds(0)) break;
      if (auto channel = TryThrough(address, deadline, cluster.replyWait, problem)) return std::move(*channel);
    }
    if (Left(deadline) == milliseconds(0)) break;
    // The pause never runs past the deadline.
    std::this_thread::sleep_for(std::min(kLeaderSearchPause, Left(deadline)));
  }
  throw EClusterError(EClusterError::EKind::NoLeader, 0,
                      "no leader of the cluster could be reached within " + std::to_string(cluster.leaderWait.count()) +
                          " ms (last: " + problem + ")");
}

TNodeInfo AskForLeader(const TClusterAddresses& cluster) {
  for (const std::string& address : cluster.nodes) {
    try {
      TWireChannel channel = TWireChannel::Open(address, kConnectTimeout);
      // No overall deadline applies here: each node can take up to the connect timeout plus the
      // question wait. For example, three silent nodes can take up to 9000 ms.
      TNodeInfo named = LeaderNamedBy(channel, std::min(cluster.replyWait, kLeaderQuestionWait));
      if (!named.address.empty()) return named;
    } catch (const ETransportError&) {
      // A node that cannot be reached knows no leader for this answer.
    } catch (const EClusterError&) {
      // Nor does one that answers something else.
    }
  }
  // A default TNodeInfo, id 0 and an empty address, when no node names a leader.
  return {};
}

}  // namespace vintrel::cluster
