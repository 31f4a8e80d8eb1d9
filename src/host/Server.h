#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "dispatch/Dispatcher.h"
#include "dispatch/reply/ErrorPages.h"
#include "dispatch/RateLimitedLog.h"
#include "dispatch/ReplyCache.h"
#include "dispatch/ServerSettings.h"
#include "engine/ReplyBudget.h"
#include "engine/RequestsInFlight.h"
#include "host/WorkerPool.h"
#include "sessionstore/SessionStore.h"
#include "sessionstore/SessionTimeoutThread.h"
#include "metrics/ServerMetrics.h"
#include "web/Clock.h"
#include "web/Handlers.h"
#include "web/Limits.h"

namespace vintrel::host {

// The program's hooks into the server.
struct TServerEvents {
  std::function<void(web::THandlers&)> OnConfig;           // fills the route table
  std::function<void(web::TIWApplication&)> OnNewSession;  // runs with the new session locked and bound
  std::function<void(const std::string&)> Log;           // start-up lines and errors
  // A request answered 500 because of an error, a failed pool task: the
  // message without "Error: ", at most dispatch::TRateLimitedLog's rate.
  // Unset, such lines go to Log with "Error: " in front.
  std::function<void(const std::string&)> LogError;
};

// One HTTP application server: it composes the settings, the route table,
// the sessions with their timeout thread, the error pages, the pools and the
// dispatcher, and gives the dispatcher to the engine (listener, I/O threads,
// connections) as its core.
// Thread safety: construct, Start, Stop and destroy on one thread; the
// counters and Port may be read from any thread.
class TServer {
 public:
  // Starts the session timeout thread and runs OnConfig, then locks the
  // route table. Errors of OnConfig propagate.
  TServer(dispatch::TServerSettings settings, TServerEvents events, web::TClock clock = web::SystemClock(),
          std::chrono::milliseconds timeoutPassInterval = web::kSessionTimeoutPassInterval);
  ~TServer();
  TServer(const TServer&) = delete;
  TServer& operator=(const TServer&) = delete;

  // Listens on the settings' address and port and starts the I/O threads;
  // throws std::runtime_error with the system's message when it cannot.
  // Called at most once, before Stop.
  void Start();
  // Orderly stop: close the listener; let every request already read
  // (through a connection or Exchange) get its reply, for up to
  // kStopGracePeriod; stop the pools (a request whose turn comes after that
  // gets 503 "The server is stopping.") and wait as long again for the
  // replies still being sent; stop the I/O threads and close every
  // connection left open; end every session. Idempotent.
  void Stop() noexcept;

  // One request without the network (see ExchangeBytes); works without
  // Start, when the server has no socket and no I/O threads.
  std::string Exchange(std::string_view requestBytes);

  unsigned short Port() const { return port_; }
  std::size_t ActiveSessions() const { return sessions_.Count(); }
  std::uint64_t BytesSent() const { return metrics_->BytesSent(); }
  // What the server counts about itself (/$/metrics, the server window).
  const metrics::TServerMetrics& Metrics() const { return *metrics_; }
  // The reply bodies that connections hold until they are sent in full.
  std::size_t HeldReplyBytes() const { return replyBudget_.HeldBytes(); }
  const dispatch::TServerSettings& Settings() const { return settings_; }
  const web::THandlers& Handlers() const { return handlers_; }
  sessionstore::TSessionStore& Sessions() { return sessions_; }

 private:
  // The listening socket and the I/O threads' event loops.
  struct TNetwork;
  // The dispatcher as the engine's core, and what the connections share.
  struct TTransport;
  // The metrics as the place where the documents report.
  struct TDocumentCounters;

  void Log(const std::string& line) const;

  dispatch::TServerSettings settings_;
  TServerEvents events_;
  // Outlive the loops, whose connections hold marks and leases on them and
  // count on the metrics (made once the route table is filled).
  std::unique_ptr<metrics::TServerMetrics> metrics_;
  std::unique_ptr<TDocumentCounters> documentCounters_;
  // The read replies kept while the database file is unchanged; none in
  // cluster mode or with a budget of 0.
  std::unique_ptr<dispatch::TReplyCache> replyCache_;
  engine::TRequestsInFlight inFlight_;
  engine::TReplyBudget replyBudget_;
  // Declared before the pools and the dispatcher, which post replies to its
  // loops, so that it outlives them; Stop closes the listener and ends the
  // loops as soon as nothing can post to them any more.
  std::unique_ptr<TNetwork> network_;
  sessionstore::TSessionStore sessions_;
  web::THandlers handlers_;
  std::unique_ptr<sessionstore::TSessionTimeoutThread> timeoutThread_;
  std::unique_ptr<dispatch::TErrorPages> errorPages_;
  // Outlives the pools and the dispatcher, which write to it.
  std::unique_ptr<dispatch::TRateLimitedLog> errorLog_;
  std::unique_ptr<TWorkerPool> pool_;
  std::unique_ptr<TWorkerPool> costlyPool_;
  std::unique_ptr<dispatch::TDispatcher> dispatcher_;
  std::unique_ptr<TTransport> transport_;
  std::atomic<unsigned short> port_{0};
  bool stopped_ = false;
};

}  // namespace vintrel::host
