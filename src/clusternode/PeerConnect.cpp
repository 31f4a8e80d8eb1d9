/*
 * Holds the connect callback that the engine calls to reach another node. ConnectToPeer splits
 * "HOST:PORT", resolves IPv4 stream addresses and tries each in the resolver's order with
 * ConnectWithin. The first socket that connects goes to the engine through fd. ConnectWithin
 * connects without blocking so that poll can bound the wait, then makes the socket blocking again.
 */
#include "clusternode/PeerConnect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "text/HostPort.h"

namespace vintrel::clusternode {
namespace {

// A connected, blocking socket, or -1.
int ConnectWithin(const addrinfo& address, std::chrono::milliseconds timeout) {
  // Non-blocking, so connect returns EINPROGRESS at once instead of waiting as long as the kernel
  // would.
  const int socket = ::socket(address.ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return -1;
  bool connected = ::connect(socket, address.ai_addr, address.ai_addrlen) == 0;
  if (!connected && errno == EINPROGRESS) {
    pollfd watched{socket, POLLOUT, 0};
    int ready = 0;
    do {
      // After an interrupt, poll is called again with the full timeout.
      ready = ::poll(&watched, 1, static_cast<int>(timeout.count()));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    // Connected only if poll reported the socket writable and SO_ERROR reads 0; a timeout leaves
    // ready at 0.
    connected = ready == 1 && ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  const int flags = ::fcntl(socket, F_GETFL);
  if (!connected || flags < 0 || ::fcntl(socket, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(socket);
    return -1;
  }
  // The nodes' messages are small and answered at once: no delay for them.
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

}  // namespace

int ConnectToPeer(void*, const char* address, int* fd) noexcept {
  try {
    const std::optional<text::THostPort> parts = text::SplitHostPort(address);
    // An address that does not split into host and port fails this call at once.
    if (!parts) return 1;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as digits, so no service name lookup is needed.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(parts->Host.c_str(), std::to_string(parts->Port).c_str(), &hints, &found) != 0) return 1;
    // Frees the resolver's list on every return below.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
    for (const addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
      const int socket = ConnectWithin(*candidate, kPeerConnectTimeout);
      if (socket >= 0) {
        *fd = socket;
        return 0;
      }
    }
    return 1;
  } catch (...) {
    // Out of memory: the engine tries again later.
    return 1;
  }
}

}  // namespace vintrel::clusternode
