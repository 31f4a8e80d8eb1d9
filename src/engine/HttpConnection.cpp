#include "engine/HttpConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include "web/Limits.h"

namespace vintrel::engine {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

THttpConnection::THttpConnection(tcp::socket socket, const tcp::endpoint& remote, TConnectionServices& services)
    : stream_(std::move(socket)),
      services_(services),
      remoteAddress_(remote.address().to_string()),
      buffer_(web::kMaxReadBufferBytes) {}

void THttpConnection::Start() {
  // No operation of the new connection is pending, so the read may start on
  // the accepting thread; its completion runs on the connection's strand.
  // Going through the strand first would cost a hand-over per request.
  ReadHead();
}

void THttpConnection::ReadHead() {
  parser_.emplace();
  LimitParser(*parser_);
  // One deadline for the whole request, head and body: a client that trickles
  // bytes cannot hold the connection open for long.
  stream_.expires_after(services_.RequestReadTimeout);
  http::async_read_header(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnHead(ec); });
}

void THttpConnection::OnHead(beast::error_code ec) {
  if (ec) {
    OnReadError(ec);
    return;
  }
  if (const auto refusal = RefusalForHead(*parser_)) {
    inFlight_ = services_.InFlight.Enter();
    Write(services_.Dispatcher.RefusalReply(refusal->Status, refusal->Message));
    return;
  }
  if (parser_->is_done()) {
    Submit();
    return;
  }
  http::async_read(stream_, buffer_, *parser_,
                   [self = shared_from_this()](beast::error_code ec, std::size_t) { self->OnBody(ec); });
}

void THttpConnection::OnBody(beast::error_code ec) {
  if (ec) {
    OnReadError(ec);
    return;
  }
  Submit();
}

void THttpConnection::OnReadError(beast::error_code ec) {
  if (const auto refusal = RefusalForReadError(ec)) {
    inFlight_ = services_.InFlight.Enter();
    Write(services_.Dispatcher.RefusalReply(refusal->Status, refusal->Message));
    return;
  }
  // The client went away or was too slow; a timed-out stream is already closed.
  Close();
}

void THttpConnection::Submit() {
  inFlight_ = services_.InFlight.Enter();
  web::THttpRequest request = ToHttpRequest(*parser_, remoteAddress_);
  parser_.reset();
  // The core answers here, on the I/O thread, unless the request's session
  // is busy: then it finishes on a worker and the sink runs there.
  services_.Dispatcher.Dispatch(std::move(request),
                                [self = shared_from_this()](web::THttpReply reply) { self->Write(reply); });
}

void THttpConnection::Write(const web::THttpReply& reply) {
  wire_ = SerialiseReply(reply);
  // Runs at once when called on the connection's strand (the usual case),
  // else is queued to it.
  net::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->WriteNow(); });
}

void THttpConnection::WriteNow() {
  // Most replies fit the socket buffer: one non-blocking send, without
  // switching the socket's mode (a system call of its own), and the
  // connection is done without another trip through the I/O loop.
  auto& socket = stream_.socket();
  const ssize_t sent = ::send(socket.native_handle(), wire_.data(), wire_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    Close();
    return;
  }
  const std::size_t written = sent < 0 ? 0 : static_cast<std::size_t>(sent);
  services_.BytesSent += written;
  if (written == wire_.size()) {
    OnReplySent();
    return;
  }
  // A slow reader: the rest goes out under the write deadline (the read
  // deadline kept running while the request was dispatched).
  stream_.expires_after(web::kReplyWriteTimeout);
  net::async_write(stream_, net::buffer(wire_.data() + written, wire_.size() - written),
                   beast::bind_front_handler(&THttpConnection::OnWritten, shared_from_this()));
}

void THttpConnection::OnWritten(beast::error_code ec, std::size_t bytes) {
  services_.BytesSent += bytes;
  if (ec) {
    Close();
    return;
  }
  OnReplySent();
}

void THttpConnection::OnReplySent() {
  inFlight_.Reset();
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Closing while the client's bytes are unread, or while it still sends
  // (the unread body of a refused request, a CRLF after a POST body), makes
  // the kernel answer with a reset, which can destroy our reply in the
  // client's buffer before the client reads it. The client closes once it
  // has the reply; until then its bytes are read and dropped.
  stream_.expires_after(web::kDrainTimeout);
  Drain();
}

void THttpConnection::Drain() {
  stream_.async_read_some(net::buffer(drainBuffer_),
                          beast::bind_front_handler(&THttpConnection::OnDrained, shared_from_this()));
}

void THttpConnection::OnDrained(beast::error_code ec, std::size_t bytes) {
  drainedBytes_ += bytes;
  if (ec || drainedBytes_ > web::kMaxDrainBytes) {
    Close();
    return;
  }
  Drain();
}

void THttpConnection::Close() {
  inFlight_.Reset();
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

}  // namespace vintrel::engine
