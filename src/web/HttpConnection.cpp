#include "web/HttpConnection.h"

#include <sys/socket.h>

#include <boost/asio/post.hpp>
#include <cerrno>
#include <string>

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
  parser_->header_limit(static_cast<std::uint32_t>(kMaxRequestHeadBytes));
  parser_->body_limit(kMaxRequestBodyBytes);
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
  const auto& head = parser_->get();
  // Our documents need no chunked bodies, and refusing them keeps the
  // parser's weaker paths out of reach.
  if (head.find(http::field::transfer_encoding) != head.end()) {
    Refuse(501, "Transfer-Encoding is not supported.");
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
  if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
    Refuse(431, "Request header fields too large.");
  } else if (ec == http::error::body_limit) {
    Refuse(413, "Request body too large.");
  } else if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
             ec == beast::error::timeout || std::string_view(ec.category().name()) != "beast.http") {
    // The client went away or was too slow; a timed-out stream is already closed.
    Close();
  } else {
    Refuse(400, "Bad request.");
  }
}

void THttpConnection::Submit() {
  auto& message = parser_->get();
  THttpRequest request;
  request.Method = std::string(message.method_string());
  request.Target = std::string(message.target());
  for (const auto& field : message) {
    request.Headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.Body = std::move(message.body());
  request.RemoteAddress = remoteAddress_;
  headRequest_ = message.method() == http::verb::head;
  parser_.reset();

  // Answers that need no session are made here: they never wait for a
  // session lock or the database.
  if (auto reply = services_.Dispatcher.AnswerWithoutSession(request)) {
    Deliver(std::move(*reply));
    return;
  }
  // The session step runs here too. When the session's lock is free the
  // request goes straight on, handler and SQLite included: waking a worker
  // and switching to it cost more than a short document itself. A request
  // whose session is busy is queued on the session and later continued on a
  // worker, so it holds no thread while it waits; a blocking handler holds
  // one of the I/O threads, and the others keep serving.
  services_.Dispatcher.DispatchSessionStep(
      std::move(request), [self = shared_from_this()](THttpReply reply) { self->Deliver(std::move(reply)); });
}

std::string THttpConnection::Serialise(THttpReply& reply) const {
  const auto status = static_cast<unsigned>(reply.Status);
  const std::string_view reason = http::obsolete_reason(http::int_to_status(status));
  std::string wire;
  wire.reserve(256 + reply.Body().size());
  wire.append("HTTP/1.1 ").append(std::to_string(status)).append(" ").append(reason).append("\r\n");
  for (const auto& [name, value] : reply.Headers) wire.append(name).append(": ").append(value).append("\r\n");
  wire.append("\r\n");
  // A HEAD reply keeps its Content-Length but sends no body bytes.
  if (!headRequest_) wire.append(reply.Body());
  return wire;
}

void THttpConnection::Deliver(THttpReply reply) {
  // No operation of this connection is pending now, so the calling thread
  // (the I/O thread or the worker that made the reply) may use the socket.
  // Most replies fit the socket buffer: sent at once and closed here, they
  // need no further trip through the I/O thread.
  wire_ = Serialise(reply);
  auto& socket = stream_.socket();
  // One non-blocking send, without switching the socket's mode (a system
  // call of its own on every reply).
  const ssize_t sent = ::send(socket.native_handle(), wire_.data(), wire_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    Close();
    return;
  }
  const std::size_t written = sent < 0 ? 0 : static_cast<std::size_t>(sent);
  services_.BytesSent += written;
  if (written == wire_.size()) {
    // The whole request has been read, so closing sends our reply and a FIN.
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  // A slow reader: the rest goes out on the I/O thread under the write deadline.
  wireOffset_ = written;
  net::post(stream_.get_executor(), [self = shared_from_this()] {
    self->drainAfterWrite_ = false;
    self->stream_.expires_after(kReplyWriteTimeout);
    net::async_write(self->stream_, net::buffer(self->wire_.data() + self->wireOffset_, self->wire_.size() - self->wireOffset_),
                     beast::bind_front_handler(&THttpConnection::OnWritten, self));
  });
}

void THttpConnection::Refuse(int status, std::string_view message) {
  headRequest_ = false;
  Send(services_.Dispatcher.RefusalReply(status, message), true);
}

void THttpConnection::Send(THttpReply reply, bool drainAfter) {
  drainAfterWrite_ = drainAfter;
  response_ = {};
  response_.version(11);
  response_.result(static_cast<unsigned>(reply.Status));
  for (const auto& [name, value] : reply.Headers) response_.insert(name, value);
  // A HEAD reply keeps its Content-Length but sends no body bytes.
  if (!headRequest_) response_.body() = std::move(reply.MutableBody());
  // The read deadline kept running while the request was dispatched.
  stream_.expires_after(kReplyWriteTimeout);
  http::async_write(stream_, response_, beast::bind_front_handler(&THttpConnection::OnWritten, shared_from_this()));
}

void THttpConnection::OnWritten(beast::error_code ec, std::size_t bytes) {
  services_.BytesSent += bytes;
  if (ec) {
    Close();
    return;
  }
  beast::error_code ignored;
  stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (!drainAfterWrite_) {
    Close();
    return;
  }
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
