#pragma once

#include <string>

#include "system/FileDescriptor.h"

namespace vintrel::engine {

// The server's one listening socket (non-blocking). It is bound without
// SO_REUSEPORT, so a second copy of the program on the same port fails to
// start instead of sharing the port: sessions live in one process. Every
// I/O thread accepts from it (see TAcceptor).
// Thread safety: construct and destroy on one thread; Fd and Port from any.
class TListeningSocket {
 public:
  // Binds and listens; throws std::runtime_error with the system's message
  // (for example "Address already in use") when that fails.
  TListeningSocket(const std::string& bindAddress, unsigned short port);

  int Fd() const { return fd_.Get(); }
  unsigned short Port() const { return port_; }

 private:
  system::TFileDescriptor fd_;
  unsigned short port_ = 0;
};

}  // namespace vintrel::engine
