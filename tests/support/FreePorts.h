#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace vintrel::testing {

// Ports free at the time of asking: bound together on the loopback address
// (so they differ), then released for a program under test to take. Tests
// that start the real program use them, so that two such tests (ctest -j) or
// anything else on the machine never meet on one port.
inline std::vector<unsigned short> FreePorts(int count) {
  std::vector<int> sockets;
  std::vector<unsigned short> ports;
  for (int i = 0; i < count; ++i) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (socket >= 0) sockets.push_back(socket);
    if (socket < 0 || ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      for (int open : sockets) ::close(open);
      throw std::runtime_error("no free port");
    }
    ports.push_back(ntohs(address.sin_port));
  }
  for (int socket : sockets) ::close(socket);
  return ports;
}

inline unsigned short FreePort() { return FreePorts(1).front(); }

}  // namespace vintrel::testing
