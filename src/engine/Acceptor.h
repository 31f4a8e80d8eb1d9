#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "engine/EventLoop.h"
#include "engine/HttpConnection.h"

namespace vintrel::engine {

// One I/O thread's accepting from the shared listening socket: each
// connection it accepts stays on its thread. Every loop watches the socket
// with EPOLLEXCLUSIVE, so a new connection wakes one idle thread rather than
// all of them. A failed accept (EMFILE and the like) is logged and this
// thread stops watching for a growing pause; it never gives up and never
// spins.
// Thread safety: Start before the loop runs or on its thread; Stop on the
// loop's thread.
class TAcceptor final : public TLoopWatcher {
 public:
  using TLog = std::function<void(const std::string&)>;

  TAcceptor(TEventLoop& loop, int listeningFd, TConnectionServices& services, TLog log);

  void Start();
  void Stop() noexcept;

  void OnEvents(std::uint32_t events) override;
  void OnDeadline() override;
  void Abandon() noexcept override {}

 private:
  bool WatchSocket() noexcept;

  TEventLoop& loop_;
  int listeningFd_;
  TConnectionServices& services_;
  TLog log_;
  std::chrono::milliseconds retryDelay_;
  bool stopped_ = false;
};

}  // namespace vintrel::engine
