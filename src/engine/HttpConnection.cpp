#include "engine/HttpConnection.h"

#include <sys/socket.h>

#include <cerrno>
#include <string>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

#include "web/Limits.h"

namespace vintrel::web {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

THttpConnection::THttpConnection(tcp::socket socket, const tcp::endpoint& remote, TConnectionServices& services)
    : stream_(std::move(socket)),
      services_(services),
      remoteAddress_(remote.address().to_string()),
      buffer_(kMaxReadBufferBytes) {}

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
    Write(services_.Dispatcher.RefusalReply(refusal->Status, refusal->Message), true);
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
    Write(services_.Dispatcher.RefusalReply(refusal->Status, refusal->Message), true);
    return;
  }
  // The client went away or was too slow; a timed-out stream is already closed.
  Close();
}

void THttpConnection::Submit() {
  THttpRequest request = ToHttpRequest(*parser_, remoteAddress_);
  parser_.reset();
  // The core answers here, on the I/O thread, unless the request's session
  // is busy: then it finishes on a worker and the sink runs there.
  services_.Dispatcher.Dispatch(std::move(request), [self = shared_from_this()](THttpReply reply) {
    self->Write(reply, false);
  });
}

void THttpConnection::Write(const THttpReply& reply, bool drainAfter) {
  wire_ = SerialiseReply(reply);
  drainAfterWrite_ = drainAfter;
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
    if (drainAfterWrite_) {
      ShutDownSending();
      return;
    }
    // The whole request has been read, so closing sends our reply and a FIN.
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  // A slow reader: the rest goes out under the write deadline (the read
  // deadline kept running while the request was dispatched).
  stream_.expires_after(kReplyWriteTimeout);
  net::async_write(stream_, net::buffer(wire_.data() + written, wire_.size() - written),
                   beast::bind_front_handler(&THttpConnection::OnWritten, shared_from_this()));
}

void THttpConnection::OnWritten(beast::error_code ec, std::size_t bytes) {
  services_.BytesSent += bytes;
  if (ec) {
    Close();
    return;
  }
  if (drainAfterWrite_) {
    ShutDownSending();
    return;
  }
  Close();
}

void THttpConnection::ShutDownSending() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Closing with unread request bytes would reset the connection and could
  // destroy our reply before the client reads it.
  stream_.expires_after(kDrainTimeout);
  Drain();
}

void THttpConnection::Drain() {
  stream_.async_read_some(net::buffer(drainBuffer_),
                          beast::bind_front_handler(&THttpConnection::OnDrained, shared_from_this()));
}

void THttpConnection::OnDrained(beast::error_code ec, std::size_t bytes) {
  drainedBytes_ += bytes;
  if (ec || drainedBytes_ > kMaxDrainBytes) {
    Close();
    return;
  }
  Drain();
}

void THttpConnection::Close() {
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream_.socket().close(ignored);
}

}  // namespace vintrel::web
