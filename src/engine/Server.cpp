#include "engine/Server.h"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>

#include "engine/HttpConnection.h"
#include "engine/HttpListener.h"
#include "engine/IoLoop.h"
#include "engine/WireExchange.h"
#include "web/Limits.h"

namespace vintrel::engine {

namespace net = boost::asio;

struct TServer::TNetwork {
  explicit TNetwork(int ioThreads) : io(std::in_place, ioThreads) {}

  std::optional<net::io_context> io;
  std::shared_ptr<THttpListener> listener;
  std::optional<net::executor_work_guard<net::io_context::executor_type>> workGuard;
  std::vector<std::thread> ioThreads;
};

TServer::TServer(dispatch::TServerSettings settings, TServerEvents events, web::TClock clock,
                 std::chrono::milliseconds timeoutPassInterval)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      network_(std::make_unique<TNetwork>(std::max(1, settings_.IoThreads))),
      sessions_(std::move(clock), settings_.MaxLiveSessions) {
  timeoutThread_ = std::make_unique<sessionstore::TSessionTimeoutThread>(sessions_, timeoutPassInterval);
  if (events_.OnConfig) events_.OnConfig(handlers_);
  handlers_.Lock();
  errorPages_ = std::make_unique<dispatch::TErrorPages>(settings_.AppName, settings_.TemplateDir);
  pool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.WorkerThreads));
  costlyPool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.CostlyStepThreads), web::kCostlyStepNice);
  dispatcher_ = std::make_unique<dispatch::TDispatcher>(
      settings_, handlers_, sessions_,
      [pool = pool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); },
      [pool = costlyPool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); }, *errorPages_,
      events_.OnNewSession);
  services_ = std::make_unique<TConnectionServices>(
      TConnectionServices{*dispatcher_, bytesSent_, settings_.RequestReadTimeout, inFlight_});
}

TServer::~TServer() { Stop(); }

std::string TServer::Exchange(std::string_view requestBytes) {
  const TRequestsInFlight::TMark inFlight = inFlight_.Enter();
  return ExchangeBytes(*dispatcher_, requestBytes);
}

void TServer::Log(const std::string& line) const {
  if (events_.Log) events_.Log(line);
}

void TServer::Start() {
  const net::ip::tcp::endpoint endpoint(net::ip::make_address(settings_.BindAddress), settings_.Port);
  TNetwork& network = *network_;
  network.listener = std::make_shared<THttpListener>(*network.io, endpoint, *services_, events_.Log);
  port_ = network.listener->Port();
  network.listener->Start();
  network.workGuard.emplace(net::make_work_guard(*network.io));
  for (int i = 0; i < std::max(1, settings_.IoThreads); ++i) {
    network.ioThreads.emplace_back([this] { RunIoLoop(*network_->io, events_.Log); });
  }
}

void TServer::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  TNetwork& network = *network_;
  if (network.listener) network.listener->Stop();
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
  network.workGuard.reset();
  network.io->stop();
  for (std::thread& thread : network.ioThreads) {
    if (thread.joinable()) thread.join();
  }
  network.ioThreads.clear();
  // Reads still pending (a client that never finished its request) would
  // otherwise keep their connections open until the server is destroyed.
  network.listener.reset();
  network.io.reset();
  timeoutThread_->Stop();
  sessions_.EndAll();
}

}  // namespace vintrel::engine
