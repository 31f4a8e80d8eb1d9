#include "engine/Server.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

#include "engine/IoLoop.h"
#include "engine/WireExchange.h"
#include "web/Limits.h"

namespace vintrel::web {

namespace net = boost::asio;

TServer::TServer(TServerSettings settings, TServerEvents events, TClock clock,
                 std::chrono::milliseconds timeoutPassInterval)
    : settings_(std::move(settings)),
      events_(std::move(events)),
      io_(std::in_place, std::max(1, settings_.IoThreads)),
      sessions_(std::move(clock), settings_.MaxLiveSessions) {
  timeoutThread_ = std::make_unique<TSessionTimeoutThread>(sessions_, timeoutPassInterval);
  if (events_.OnConfig) events_.OnConfig(handlers_);
  handlers_.Lock();
  errorPages_ = std::make_unique<TErrorPages>(settings_.AppName, settings_.TemplateDir);
  pool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.WorkerThreads));
  costlyPool_ = std::make_unique<TWorkerPool>(std::max(1, settings_.CostlyStepThreads), kCostlyStepNice);
  dispatcher_ = std::make_unique<TDispatcher>(
      settings_, handlers_, sessions_,
      [pool = pool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); },
      [pool = costlyPool_.get()](std::function<void()> task) { return pool->Post(std::move(task)); },
      *errorPages_, events_.OnNewSession);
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
  listener_ = std::make_shared<THttpListener>(*io_, endpoint, *services_, events_.Log);
  port_ = listener_->Port();
  listener_->Start();
  workGuard_.emplace(net::make_work_guard(*io_));
  for (int i = 0; i < std::max(1, settings_.IoThreads); ++i) {
    ioThreads_.emplace_back([this] { RunIoLoop(*io_, events_.Log); });
  }
}

void TServer::Stop() noexcept {
  if (stopped_) return;
  stopped_ = true;
  if (listener_) listener_->Stop();
  // Requests already read finish, queued ones included, and their replies
  // go out while the pools and the I/O threads still run.
  inFlight_.WaitUntilNone(std::chrono::steady_clock::now() + kStopGracePeriod);
  // Costly steps go first: finishing, they may hand their session on to a
  // request queued on the pool. From here on a request whose turn comes
  // gets 503 at once; the I/O threads still send what the pools and those
  // turns leave.
  costlyPool_->Stop();
  pool_->Stop();
  inFlight_.WaitUntilNone(std::chrono::steady_clock::now() + kStopGracePeriod);
  workGuard_.reset();
  io_->stop();
  for (std::thread& thread : ioThreads_) {
    if (thread.joinable()) thread.join();
  }
  ioThreads_.clear();
  // Reads still pending (a client that never finished its request) would
  // otherwise keep their connections open until the server is destroyed.
  listener_.reset();
  io_.reset();
  timeoutThread_->Stop();
  sessions_.EndAll();
}

}  // namespace vintrel::web
