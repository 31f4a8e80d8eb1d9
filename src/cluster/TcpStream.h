#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "system/FileDescriptor.h"

namespace vintrel::cluster {

// The connection failed on the way (refused, reset, closed, silent past its
// wait). Whoever sent the request decides what that means for it.
class ETransportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "host:port" or "[v6]:port" split in two; ETransportError when it is not
// of that form.
struct THostPort {
  std::string host;
  std::string port;
};
THostPort SplitHostPort(std::string_view address);

// A TCP connection to one node: non-blocking underneath, with a bound on
// every wait, so a peer that stopped answering cannot hold the caller.
// Thread safety: one thread at a time.
class TTcpStream {
 public:
  // Resolves the address and connects (TCP_NODELAY: requests are small and
  // each waits for its answer) within `timeout`.
  static TTcpStream Connect(std::string_view address, std::chrono::milliseconds timeout);

  // Sends all of `bytes`; waits for room at most `wait` each time.
  void SendAll(std::string_view bytes, std::chrono::milliseconds wait);
  // Appends exactly `count` bytes to `out`, read as they come (memory grows
  // with what arrives, not with what `count` claims); waits for more at most
  // `wait` each time.
  void ReadExact(std::size_t count, std::string& out, std::chrono::milliseconds wait);
  // True when the peer closed the connection or sent something unasked:
  // either way an idle connection is no longer fit for a request.
  bool PeerClosedOrSpoke() const;

 private:
  explicit TTcpStream(system::TFileDescriptor fd) : fd_(std::move(fd)) {}
  void WaitFor(short events, std::chrono::milliseconds wait, const char* doing) const;

  system::TFileDescriptor fd_;
};

}  // namespace vintrel::cluster
