#pragma once

#include <chrono>

namespace vintrel::clusternode {

// How long the engine waits for a connection to another node. Well below
// the engine's election timeout (3 s), so a node that is down costs one
// try, not a stalled connecting thread.
inline constexpr std::chrono::milliseconds kPeerConnectTimeout{2000};

// The engine's way to reach another node (dqlite_node_set_connect_func):
// the address's name looked up (IPv4: the engine speaks nothing else), a
// TCP connection within kPeerConnectTimeout, returned blocking as the
// engine expects. The engine's own takes numeric addresses only and waits
// as long as the kernel does. 0 and *fd on success, else non-zero.
// Thread safety: the engine calls it on its own pool's threads; it keeps
// no state.
int ConnectToPeer(void* unused, const char* address, int* fd) noexcept;

}  // namespace vintrel::clusternode
