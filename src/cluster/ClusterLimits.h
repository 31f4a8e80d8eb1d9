#pragma once

#include <chrono>
#include <cstddef>

namespace vintrel::cluster {

// The largest message body the client takes from the engine. A batch of
// rows is about a memory page, but one row holds whole values (SQLite's own
// limit for a value is 1,000,000,000 bytes) and a dump holds the whole
// database; past this the peer is treated as broken rather than believed.
inline constexpr std::size_t kMaxMessageBodyBytes = std::size_t{1} << 31;

// How long one TCP connect may take before the address counts as dead for
// this round; the leader search then asks the next one.
inline constexpr std::chrono::milliseconds kConnectTimeout{2000};

// How long one node may take to say who leads (it answers from memory)
// before the search asks the next one: a node whose process hangs (paused,
// swapped out) accepts connections but never answers, and must not use up
// the whole wait while another node could name the leader.
inline constexpr std::chrono::milliseconds kLeaderQuestionWait{1000};

// The pause between two rounds of asking every node for the leader, so that
// an election in progress is not flooded with questions.
inline constexpr std::chrono::milliseconds kLeaderSearchPause{100};

// Idle connections a pool keeps by default; more are closed when returned.
inline constexpr std::size_t kDefaultMaxIdleConnections = 8;

}  // namespace vintrel::cluster
