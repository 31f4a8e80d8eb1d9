#pragma once

#include <cstdint>

namespace vintrel::engine {

// The limits at which the transport refuses a request or a reply.
enum class TTransportLimit {
  TooLarge,  // a head or body past the parser's limits (413, 431)
  TooSlow,   // a client that did not send its request or take its reply in time
  TooMany,   // a large reply while the reply budget is spent (503)
};

// Where the transport reports what it does, for the host to count: the
// engine keeps no figures of its own beyond what it needs to run.
// Thread safety: every call comes from an I/O thread, many at once; an
// implementation must not lock (they sit on every connection's path).
class TTransportCounters {
 public:
  virtual ~TTransportCounters() = default;

  virtual void ConnectionOpened() noexcept = 0;
  virtual void ConnectionClosed() noexcept = 0;
  virtual void BytesSent(std::uint64_t bytes) noexcept = 0;
  virtual void Refused(TTransportLimit limit) noexcept = 0;
};

}  // namespace vintrel::engine
