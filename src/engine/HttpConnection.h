#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "engine/EventLoop.h"
#include "engine/ReplyBudget.h"
#include "engine/RequestCore.h"
#include "engine/RequestsInFlight.h"
#include "engine/TransportCounters.h"
#include "system/FileDescriptor.h"

namespace vintrel::engine {

// What every connection of one server shares.
struct TConnectionServices {
  TRequestCore& Core;
  TTransportCounters& Counters;
  std::chrono::milliseconds RequestReadTimeout;
  std::chrono::milliseconds ReplyWriteTimeout;
  TRequestsInFlight& InFlight;
  TReplyBudget& ReplyBudget;
};

// Starts one client connection on the I/O thread that accepted it: it reads
// one request within the limits, hands it to the core once, writes what
// comes back, shuts down sending, reads and discards what the client still
// sends for a short while, and closes (no keep-alive). A request counts as
// in flight from the moment it is read until its reply has been sent.
// `socket` is the accepted, non-blocking socket; `remoteAddress` the
// client's address as the accept reported it. The connection keeps itself
// alive until it closes.
// Thread safety: on the loop's thread (THttpConnection in the source).
void StartHttpConnection(system::TFileDescriptor socket, std::string remoteAddress, TEventLoop& loop,
                         TConnectionServices& services);

}  // namespace vintrel::engine
