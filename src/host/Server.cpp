#include "host/Server.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "engine/Acceptor.h"
#include "engine/EventLoop.h"
#include "engine/HttpConnection.h"
#include "engine/ListeningSocket.h"
#include "engine/RequestCore.h"
#include "engine/TransportCounters.h"
#include "db/MappedFileFaults.h"
#include "db/RemoteDatabase.h"
#include "engine/WireExchange.h"
#include "web/ApplicationCounters.h"
#include "web/Limits.h"

namespace vintrel::host {

using engine::TAcceptor;
using engine::TEventLoop;
using engine::TListeningSocket;
using engine::TRequestsInFlight;

namespace {

// How often an I/O thread looks for connections past their deadline: a
// fraction of the shortest one, so that a deadline is late by little.
std::chrono::milliseconds SweepInterval(const dispatch::TServerSettings& settings) {
  const auto shortest = std::min<std::chrono::milliseconds>(
      {settings.RequestReadTimeout, settings.ReplyWriteTimeout, std::chrono::milliseconds(web::kDrainTimeout)});
  return std::clamp<std::chrono::milliseconds>(shortest / 8, std::chrono::milliseconds(10),
                                               std::chrono::milliseconds(250));
}

}  // namespace

// The listening socket and one event loop per I/O thread, each with its own
// acceptor.
struct TServer::TNetwork {
  std::unique_ptr<TListeningSocket> listener;
  std::vector<std::unique_ptr<TEventLoop>> loops;
  std::vector<std::unique_ptr<TAcceptor>> acceptors;
  std::vector<std::thread> ioThreads;

  // Each loop stops accepting on its own thread; then the port is closed.
  void StopAccepting() noexcept;
};

// The dispatcher as the engine's core, and the metrics as the place where
// the connections report.
struct TServer::TTransport final : engine::TRequestCore, engine::TTransportCounters {
  TTransport(dispatch::TDispatcher& dispatcher, metrics::TServerMetrics& serverMetrics, TServer& server)
      : dispatcher(dispatcher),
        serverMetrics(serverMetrics),
        services{*this,
                 *this,
                 server.settings_.RequestReadTimeout,
                 server.settings_.ReplyWriteTimeout,
                 server.inFlight_,
                 server.replyBudget_} {}

  void Dispatch(web::THttpRequest request, TReplySink sink) override {
    dispatcher.Dispatch(std::move(request), std::move(sink));
  }
  web::THttpReply RefusalReply(int status, std::string_view message) const override {
    return dispatcher.RefusalReply(status, message);
  }

  void ConnectionOpened() noexcept override { serverMetrics.AddOpenConnections(1); }
  void ConnectionClosed() noexcept override { serverMetrics.AddOpenConnections(-1); }
  void BytesSent(std::uint64_t bytes) noexcept override { serverMetrics.CountBytesSent(bytes); }
  void Refused(engine::TTransportLimit limit) noexcept override {
    switch (limit) {
      case engine::TTransportLimit::TooLarge: serverMetrics.CountRefused(metrics::TLimit::TooLarge); return;
      case engine::TTransportLimit::TooSlow: serverMetrics.CountRefused(metrics::TLimit::TooSlow); return;
      case engine::TTransportLimit::TooMany: serverMetrics.CountRefused(metrics::TLimit::TooMany); return;
    }
  }

  dispatch::TDispatcher& dispatcher;
  metrics::TServerMetrics& serverMetrics;
  engine::TConnectionServices services;
};

struct TServer::TDocumentCounters final : web::TApplicationCounters {
  explicit TDocumentCounters(metrics::TServerMetrics& serverMetrics) : serverMetrics(serverMetrics) {}

  void CountSignIn(web::TSignInOutcome outcome) noexcept override {
    switch (outcome) {
      case web::TSignInOutcome::Ok: serverMetrics.CountSignIn(metrics::TSignInOutcome::Ok); return;
      case web::TSignInOutcome::Wrong: serverMetrics.CountSignIn(metrics::TSignInOutcome::Wrong); return;
      case web::TSignInOutcome::Braked: serverMetrics.CountSignIn(metrics::TSignInOutcome::Braked); return;
    }
  }
  void CountHistoryEntry() noexcept override { serverMetrics.CountHistoryEntry(); }
  void CountUndo(web::TUndoOutcome outcome) noexcept override {
    serverMetrics.CountUndo(outcome == web::TUndoOutcome::Done ? metrics::TUndoOutcome::Done
                                                                : metrics::TUndoOutcome::Refused);
  }
  void CountCrossSiteRefusal() noexcept override { serverMetrics.CountCrossSiteRefusal(); }
  void CountSqlError(std::string_view document, bool databaseLocked) noexcept override {
    serverMetrics.CountSqlError(serverMetrics.Document(document),
                                databaseLocked ? metrics::TSqlError::Locked : metrics::TSqlError::Other);
  }

  metrics::TServerMetrics& serverMetrics;
};

void TServer::TNetwork::StopAccepting() noexcept {
  if (!listener) return;
  bool allStopped = true;
  try {
    std::vector<std::future<void>> stopped;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      auto done = std::make_shared<std::promise<void>>();
      stopped.push_back(done->get_future());
      loops[i]->Post([acceptor = acceptors[i].get(), done] {
        acceptor->Stop();
        done->set_value();
      });
    }
    const auto deadline = std::chrono::steady_clock::now() + web::kStopAcceptingTimeout;
    for (auto& future : stopped) allStopped = future.wait_until(deadline) == std::future_status::ready && allStopped;
  } catch (...) {
    allStopped = false;
  }
  // The port is free once the listener has stopped, unless an I/O thread is
  // stuck: then it closes when the threads have ended.
  if (allStopped) listener.reset();
}

TServer::TServer(dispatch::TServerSettings settings, TServerEvents events, web::TClock clock,
                 std::chrono::milliseconds timeoutPassInterval)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      replyBudget_(settings_.HeldReplyBudgetBytes, web::kLargeReplyBytes),
      network_(std::make_unique<TNetwork>()),
      sessions_(clock, settings_.MaxLiveSessions) {
  timeoutThread_ = std::make_unique<sessionstore::TSessionTimeoutThread>(sessions_, timeoutPassInterval);
  if (events_.OnConfig) events_.OnConfig(handlers_);
  handlers_.Lock();
  std::vector<std::string> documents = handlers_.Paths();
  for (std::string& kind : dispatch::MetricsDocumentsOfKinds()) documents.push_back(std::move(kind));
  metrics_ = std::make_unique<metrics::TServerMetrics>(std::move(documents));
  documentCounters_ = std::make_unique<TDocumentCounters>(*metrics_);
  handlers_.SetCounters(*documentCounters_);
  metrics_->SetSessionCounts([&sessions = sessions_] {
    const auto all = static_cast<std::int64_t>(sessions.Count());
    const auto fresh = static_cast<std::int64_t>(sessions.NewCount());
    return metrics::TSessionCounts{fresh, std::max<std::int64_t>(all - fresh, 0), sessions.TimedOutCount()};
  });
  errorPages_ = std::make_unique<dispatch::TErrorPages>(settings_.AppName, settings_.TemplateDir);
  dispatch::TRateLimitedLog::TSink errorSink = events_.LogError;
  if (!errorSink && events_.Log) {
    errorSink = [log = events_.Log](const std::string& message) { log("Error: " + message); };
  }
  errorLog_ = std::make_unique<dispatch::TRateLimitedLog>(std::move(errorSink), std::move(clock));
  const auto logError = [log = errorLog_.get()](const std::string& message) { log->Write(message); };
  // A pool logs only a task that failed: each such line is also counted.
  const auto logPoolFailure = [&logError, metrics = metrics_.get()](metrics::TPool pool) {
    return [logError, metrics, pool](const std::string& message) {
      metrics->CountPoolTaskFailure(pool);
      logError(message);
    };
  };
  pool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.WorkerThreads), 0,
                                        logPoolFailure(metrics::TPool::Worker));
  costlyPool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.CostlyStepThreads), web::kCostlyStepNice,
                                              logPoolFailure(metrics::TPool::CostlyStep));
  dispatcher_ = std::make_unique<dispatch::TDispatcher>(
      settings_, handlers_, sessions_,
      [pool = pool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); },
      [pool = costlyPool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); }, *errorPages_,
      events_.OnNewSession, dispatch::CompleteReply, logError);
  dispatcher_->SetMetrics(metrics_.get());
  metrics_->SetDatabaseFileFaults([] { return db::MappedFileFaults(); });
  // In cluster mode the data is not in a file of this host: nothing is kept.
  if (settings_.ReplyCacheBytes > 0 && !db::RemoteDatabaseOfConnections()) {
    replyCache_ = std::make_unique<dispatch::TReplyCache>(settings_.ReplyCacheBytes, settings_.CompressionEnabled,
                                                          logError);
    handlers_.SetKeptReplies(*replyCache_);
    dispatcher_->SetReplyCache(replyCache_.get());
    metrics_->SetReplyCacheCounts([cache = replyCache_.get()] {
      const dispatch::TReplyCacheFigures figures = cache->Figures();
      return metrics::TReplyCacheCounts{figures.Hits, figures.Misses, figures.Emptyings, figures.Entries,
                                        figures.Bytes};
    });
  }
  transport_ = std::make_unique<TTransport>(*dispatcher_, *metrics_, *this);
}

TServer::~TServer() { Stop(); }

std::string TServer::Exchange(std::string_view requestBytes) {
  const TRequestsInFlight::TMark inFlight = inFlight_.Enter();
  return engine::ExchangeBytes(*transport_, requestBytes);
}

void TServer::Log(const std::string& line) const {
  if (events_.Log) events_.Log(line);
}

void TServer::Start() {
  TNetwork& network = *network_;
  network.listener = std::make_unique<TListeningSocket>(settings_.BindAddress, settings_.Port);
  port_ = network.listener->Port();
  const int threads = std::max(1, settings_.IoThreads);
  for (int i = 0; i < threads; ++i) {
    network.loops.push_back(std::make_unique<TEventLoop>(SweepInterval(settings_), events_.Log));
    network.acceptors.push_back(
        std::make_unique<TAcceptor>(*network.loops.back(), network.listener->Fd(), transport_->services, events_.Log));
    network.acceptors.back()->Start();
  }
  for (auto& loop : network.loops) network.ioThreads.emplace_back([&loop = *loop] { loop.Run(); });
}

void TServer::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  TNetwork& network = *network_;
  network.StopAccepting();
  // Requests already read finish, queued ones included, and their replies
  // go out while the pools and the I/O threads still run.
  inFlight_.WaitUntilNone(std::chrono::steady_clock::now() + web::kStopGracePeriod);
  // Costly steps go first: finishing, they may hand their session on to a
  // request queued on the pool. From here on a request whose turn comes
  // gets 503 at once; the I/O threads still send what the pools and those
  // turns leave.
  costlyPool_->Stop();
  pool_->Stop();
  inFlight_.WaitUntilNone(std::chrono::steady_clock::now() + web::kStopGracePeriod);
  for (auto& loop : network.loops) loop->Stop();
  for (std::thread& thread : network.ioThreads) {
    if (thread.joinable()) thread.join();
  }
  network.ioThreads.clear();
  // Connections still open (a client that never finished its request, or
  // is still reading its reply) close now.
  for (auto& loop : network.loops) loop->AbandonAll();
  network.acceptors.clear();
  network.loops.clear();
  network.listener.reset();
  timeoutThread_->Stop();
  sessions_.EndAll();
}

}  // namespace vintrel::host
