/*
 * Binds and listens in the constructor, then accepts clients one at a time on a single strand.
 * Start posts the first accept; each success starts a connection for the new socket and re-arms
 * the accept. Each failure waits on a timer before retrying, doubling the pause up to a cap; a
 * success resets it. Stop posts the acceptor's close to the same strand and waits up to two
 * seconds for it.
 */
#include "engine/HttpListener.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <future>
#include <stdexcept>

#include "web/Limits.h"

namespace vintrel::engine {

namespace beast = boost::beast;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

// Turns a failed setup step into std::runtime_error carrying the system's message.
void ThrowIf(const beast::error_code& ec) {
  if (ec) throw std::runtime_error(ec.message());
}

}  // namespace

THttpListener::THttpListener(net::io_context& io, const tcp::endpoint& endpoint, TConnectionServices& services,
                             TLog log)
    : io_(io),
      strand_(net::make_strand(io)),
      acceptor_(strand_),
      retryTimer_(strand_),
      retryDelay_(web::kAcceptRetryFirstDelay),
      services_(services),
      log_(std::move(log)) {
  beast::error_code ec;
  acceptor_.open(endpoint.protocol(), ec);
  ThrowIf(ec);
  acceptor_.set_option(net::socket_base::reuse_address(true), ec);
  ThrowIf(ec);
  acceptor_.bind(endpoint, ec);
  ThrowIf(ec);
  acceptor_.listen(net::socket_base::max_listen_connections, ec);
  ThrowIf(ec);
  // Read back so that an endpoint with port 0 reports the port the system picked.
  port_ = acceptor_.local_endpoint().port();
}

void THttpListener::Start() {
  net::post(strand_, [self = shared_from_this()] { self->Accept(); });
}

void THttpListener::Stop() {
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  // The promise is shared so the posted step can still set it after Stop has stopped waiting.
  net::post(strand_, [self = shared_from_this(), closed] {
    beast::error_code ignored;
    self->acceptor_.close(ignored);
    self->retryTimer_.cancel();
    closed->set_value();
  });
  // The port is free once Stop returns (unless the I/O threads are stuck;
  // then the io_context closes the acceptor when it is destroyed).
  done.wait_for(std::chrono::seconds(2));
}

void THttpListener::Accept() {
  // Each connection gets its own strand, so its steps never overlap even with
  // several I/O threads.
  acceptor_.async_accept(net::make_strand(io_), peer_,
                         beast::bind_front_handler(&THttpListener::OnAccept, shared_from_this()));
}

void THttpListener::OnAccept(beast::error_code ec, tcp::socket socket) {
  // Once Stop has closed the acceptor, the pending accept completes and must not start another.
  if (!acceptor_.is_open()) return;
  if (ec) {
    if (log_) log_("Error: accept failed: " + ec.message());
    retryTimer_.expires_after(retryDelay_);
    retryDelay_ = std::min(retryDelay_ * 2, std::chrono::milliseconds(web::kAcceptRetryMaxDelay));
    retryTimer_.async_wait([self = shared_from_this()](beast::error_code waitError) {
      // A wait cancelled by Stop reports an error, so accepting does not resume.
      if (!waitError) self->Accept();
    });
    return;
  }
  retryDelay_ = web::kAcceptRetryFirstDelay;
  std::make_shared<THttpConnection>(std::move(socket), peer_, services_)->Start();
  // Only one accept is pending at a time, so peer_ is free again here.
  Accept();
}

}  // namespace vintrel::engine
