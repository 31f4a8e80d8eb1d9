#include "engine/HttpConnection.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include <memory>
#include <optional>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>

#include "engine/HttpWire.h"
#include "web/HttpReply.h"

#include "web/Limits.h"

namespace vintrel::engine {

namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// Input only, edge-triggered; EPOLLOUT is added while a reply waits for a
// slow reader.
constexpr std::uint32_t kInputEvents = EPOLLIN | EPOLLRDHUP | EPOLLET;
constexpr std::uint32_t kAnyInput = EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR;

bool WouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK; }

constexpr std::string_view kBusyWithLargeReplies = "The server is busy sending other large replies; try again.";

}  // namespace

// One client connection (see StartHttpConnection).
// The socket is watched edge-triggered for input from the start and for
// output only while a reply waits for a slow reader: one epoll_ctl per
// connection in the common path.
// Thread safety: every step runs on the loop's thread; a reply that the core
// finishes on another thread (a queued request, a costly step) is posted to
// the loop. The connection keeps itself alive from Start until it closes.
class THttpConnection final : public TLoopWatcher, public std::enable_shared_from_this<THttpConnection> {
 public:
  // `socket` is the accepted, non-blocking socket; `remoteAddress` the
  // client's address as the accept reported it.
  THttpConnection(system::TFileDescriptor socket, std::string remoteAddress, TEventLoop& loop,
                  TConnectionServices& services);

  void Start();

  void OnEvents(std::uint32_t events) override;
  void OnDeadline() override;
  void Abandon() noexcept override;

 private:
  enum class EState { Reading, Dispatched, Writing, Draining, Closed };
  class TReplyGuard;

  void Read();
  // Feeds the buffered bytes to the parser; false once the request has gone
  // on (submitted, refused or closed).
  bool Parse();
  // Sends "100 Continue" to a client that waits for it before its body;
  // false when the connection failed.
  bool SendContinue();
  void OnReadError(boost::beast::error_code ec);
  // The request is read: it counts as in flight, and the read deadline ends.
  void HandOver();
  void Refuse(const TRefusal& refusal);
  void Submit();
  // The one writer: sends the reply (or 503 when it is large and the reply
  // budget is spent), then drains what the client still sends and closes.
  // Called on any thread.
  void Write(web::THttpReply reply);
  void WriteNow();
  void Send();
  // One sendmsg of what is left of the head and the body.
  ssize_t SendRest();
  void OnReplySent();
  void Drain();
  void Close() noexcept;
  // Closes on the loop's thread; from another thread, posts the close.
  void CloseFromAnyThread() noexcept;

  system::TFileDescriptor socket_;
  TEventLoop& loop_;
  TConnectionServices& services_;
  std::string remoteAddress_;
  EState state_ = EState::Reading;
  boost::beast::flat_buffer buffer_;
  std::optional<TRequestParser> parser_;
  bool headChecked_ = false;
  // The last read emptied the socket: with edge-triggered events, more input
  // will be announced.
  bool inputExhausted_ = false;
  // The client has shut down its sending side (EPOLLRDHUP). Its end of input
  // may then wait behind the last bytes read, announced by the event that
  // announced them and never again: a short read no longer means that the
  // socket is empty, and reading goes on until it returns 0.
  bool peerShutDown_ = false;
  // A read returned 0: nothing more can come.
  bool inputEnded_ = false;
  // Input was announced while the request was with the core or its reply
  // was being written.
  bool inputPending_ = false;
  bool watchingOutput_ = false;
  // The client may still send after its request (a body, bytes beyond the
  // request, a refusal's unread rest): the reply is followed by a drain.
  bool drainAfterReply_ = true;
  // The reply's head and body, sent together (sendmsg) without copying the
  // body; sent_ counts across both.
  std::string head_;
  std::string body_;
  std::size_t sent_ = 0;
  // The body's share of the reply budget, held until it is sent or the
  // connection closes.
  TReplyBudget::TLease bodyLease_;
  std::size_t drainedBytes_ = 0;
  TRequestsInFlight::TMark inFlight_;
  bool countedOpen_ = false;  // reported opened to the counters
  std::shared_ptr<THttpConnection> keepAlive_;
};

// Hands the core's reply to the connection. The core drops the sink without
// calling it when not even an error reply could be made; the connection
// then closes, as it does when writing the reply fails.
class THttpConnection::TReplyGuard {
 public:
  explicit TReplyGuard(std::shared_ptr<THttpConnection> connection) : connection_(std::move(connection)) {}
  ~TReplyGuard() {
    if (connection_) connection_->CloseFromAnyThread();
  }
  TReplyGuard(const TReplyGuard&) = delete;
  TReplyGuard& operator=(const TReplyGuard&) = delete;

  void Deliver(web::THttpReply reply) {
    connection_->Write(std::move(reply));
    connection_.reset();
  }

 private:
  std::shared_ptr<THttpConnection> connection_;
};

THttpConnection::THttpConnection(system::TFileDescriptor socket, std::string remoteAddress, TEventLoop& loop,
                                 TConnectionServices& services)
    : socket_(std::move(socket)),
      loop_(loop),
      services_(services),
      remoteAddress_(std::move(remoteAddress)),
      buffer_(web::kMaxReadBufferBytes) {}

void THttpConnection::Start() {
  keepAlive_ = shared_from_this();
  services_.Counters.ConnectionOpened();
  countedOpen_ = true;
  parser_.emplace();
  LimitParser(*parser_);
  if (!loop_.Watch(socket_.Get(), kInputEvents, *this)) {
    Close();
    return;
  }
  // One deadline for the whole request, head and body: a client that trickles
  // bytes cannot hold the connection open for long.
  loop_.SetDeadline(*this, services_.RequestReadTimeout);
  // The request has usually arrived with the connection.
  Read();
}

void THttpConnection::OnEvents(std::uint32_t events) {
  if (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) peerShutDown_ = true;
  switch (state_) {
    case EState::Reading:
      Read();
      return;
    case EState::Dispatched:
      if (events & kAnyInput) inputPending_ = true;
      return;
    case EState::Writing:
      if (events & kAnyInput) inputPending_ = true;
      if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) Send();
      return;
    case EState::Draining:
      if (events & kAnyInput) Drain();
      return;
    case EState::Closed:
      return;
  }
}

void THttpConnection::OnDeadline() {
  // The client was too slow to send its request, take the reply or close.
  if (state_ == EState::Reading || state_ == EState::Writing) services_.Counters.Refused(TTransportLimit::TooSlow);
  Close();
}

void THttpConnection::Abandon() noexcept { Close(); }

void THttpConnection::Read() {
  for (;;) {
    const std::size_t room = std::min(std::max(web::kReadChunkBytes, buffer_.capacity() - buffer_.size()),
                                      buffer_.max_size() - buffer_.size());
    if (room == 0) {
      OnReadError(http::error::buffer_overflow);
      return;
    }
    const auto space = buffer_.prepare(room);
    const ssize_t received = ::recv(socket_.Get(), space.data(), space.size(), 0);
    if (received > 0) {
      buffer_.commit(static_cast<std::size_t>(received));
      // A short read emptied the socket: the next bytes will be announced
      // (but not an end of input that came with these).
      inputExhausted_ = static_cast<std::size_t>(received) < room && !peerShutDown_;
      if (!Parse() || inputExhausted_) return;
      continue;
    }
    if (received == 0) {
      inputExhausted_ = true;
      inputEnded_ = true;
      beast::error_code ec;
      parser_->put_eof(ec);
      if (!ec && parser_->is_done()) {
        Submit();
        return;
      }
      OnReadError(ec ? ec : beast::error_code(http::error::partial_message));
      return;
    }
    if (errno == EINTR) continue;
    if (WouldBlock()) {
      inputExhausted_ = true;
      return;
    }
    Close();  // the client reset the connection
    return;
  }
}

bool THttpConnection::Parse() {
  for (;;) {
    if (!headChecked_ && parser_->is_header_done()) {
      headChecked_ = true;
      if (const auto refusal = RefusalForHead(*parser_)) {
        Refuse(*refusal);
        return false;
      }
      // The client waits for our word before it sends its body, unless it
      // has begun already.
      if (ExpectsContinue(*parser_) && buffer_.size() == 0 && !SendContinue()) {
        Close();
        return false;
      }
      // The head stops the parser once; the body is taken as it comes.
      parser_->eager(true);
    }
    if (parser_->is_done()) {
      Submit();
      return false;
    }
    if (buffer_.size() == 0) return true;
    beast::error_code ec;
    const std::size_t used = parser_->put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == http::error::need_more) {
      // The parser takes a head only whole.
      if (used == 0) return true;
      continue;
    }
    if (ec) {
      OnReadError(ec);
      return false;
    }
  }
}

bool THttpConnection::SendContinue() {
  for (;;) {
    const ssize_t sent = ::send(socket_.Get(), kContinueReply.data(), kContinueReply.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    // Nothing else has been sent yet: the socket's buffer takes it whole.
    if (sent != static_cast<ssize_t>(kContinueReply.size())) return false;
    services_.Counters.BytesSent(kContinueReply.size());
    return true;
  }
}

void THttpConnection::OnReadError(beast::error_code ec) {
  if (const auto refusal = RefusalForReadError(ec)) {
    Refuse(*refusal);
    return;
  }
  // The client went away in the middle of its request.
  Close();
}

void THttpConnection::HandOver() {
  inFlight_ = services_.InFlight.Enter();
  state_ = EState::Dispatched;
  // The core takes as long as it needs (a queued request, a costly step);
  // a stopping server bounds that wait.
  loop_.ClearDeadline(*this);
}

void THttpConnection::Refuse(const TRefusal& refusal) {
  if (refusal.Status == 413 || refusal.Status == 431) services_.Counters.Refused(TTransportLimit::TooLarge);
  HandOver();
  Write(services_.Core.RefusalReply(refusal.Status, refusal.Message));
}

void THttpConnection::Submit() {
  HandOver();
  // As nginx does: a request without a body, read whole from a socket left
  // empty, has nothing behind it, and its connection closes as soon as the
  // reply is sent. Anything else is drained first (web::kDrainTimeout says
  // why).
  const auto& head = parser_->get();
  // A client whose end of input has been read sends nothing more either.
  drainAfterReply_ = !inputEnded_ && !(buffer_.size() == 0 && inputExhausted_ && !head.has_content_length() &&
                               (head.method() == http::verb::get || head.method() == http::verb::head));
  web::THttpRequest request = ToHttpRequest(*parser_, remoteAddress_);
  parser_.reset();
  buffer_.clear();
  buffer_.shrink_to_fit();
  // The core answers here, on the loop's thread, unless the request's
  // session is busy or a costly step follows: then the sink runs on a pool's
  // thread and the reply is posted back to this loop.
  auto guard = std::make_shared<TReplyGuard>(shared_from_this());
  services_.Core.Dispatch(std::move(request),
                                [guard](web::THttpReply reply) { guard->Deliver(std::move(reply)); });
}

void THttpConnection::Write(web::THttpReply reply) {
  auto lease = services_.ReplyBudget.Take(reply.Body().size());
  if (!lease) {
    // Built already, but not kept: the memory it holds is given back now.
    services_.Counters.Refused(TTransportLimit::TooMany);
    reply = services_.Core.RefusalReply(503, kBusyWithLargeReplies);
    lease = services_.ReplyBudget.Take(reply.Body().size());
  }
  if (lease) bodyLease_ = std::move(*lease);
  head_ = SerialiseHead(reply);
  body_ = std::move(reply.MutableBody());
  if (loop_.InLoopThread()) {
    WriteNow();
    return;
  }
  loop_.Post([self = shared_from_this()] { self->WriteNow(); });
}

void THttpConnection::WriteNow() {
  if (state_ != EState::Dispatched) return;  // closed while the core worked (the server stopped)
  state_ = EState::Writing;
  Send();
}

void THttpConnection::Send() {
  const std::size_t total = head_.size() + body_.size();
  while (sent_ < total) {
    const ssize_t sent = SendRest();
    if (sent > 0) {
      sent_ += static_cast<std::size_t>(sent);
      services_.Counters.BytesSent(static_cast<std::uint64_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && WouldBlock()) {
      if (!watchingOutput_) {
        // A slow reader: the rest goes out as it takes it, within the write
        // deadline.
        watchingOutput_ = true;
        if (!loop_.Rewatch(socket_.Get(), kInputEvents | EPOLLOUT, *this)) {
          Close();
          return;
        }
        loop_.SetDeadline(*this, services_.ReplyWriteTimeout);
      }
      return;
    }
    Close();
    return;
  }
  OnReplySent();
}

ssize_t THttpConnection::SendRest() {
  iovec parts[2];
  int count = 0;
  if (sent_ < head_.size()) {
    parts[count++] = iovec{head_.data() + sent_, head_.size() - sent_};
    if (!body_.empty()) parts[count++] = iovec{body_.data(), body_.size()};
  } else {
    const std::size_t offset = sent_ - head_.size();
    parts[count++] = iovec{body_.data() + offset, body_.size() - offset};
  }
  msghdr message{};
  message.msg_iov = parts;
  message.msg_iovlen = static_cast<std::size_t>(count);
  return ::sendmsg(socket_.Get(), &message, MSG_NOSIGNAL);
}

void THttpConnection::OnReplySent() {
  inFlight_.Reset();
  std::string().swap(head_);
  std::string().swap(body_);
  bodyLease_.Reset();
  if (inputEnded_ || (!drainAfterReply_ && !inputPending_)) {
    // Nothing unread: closing sends the rest of the reply and a FIN.
    Close();
    return;
  }
  // The drain (web::kDrainTimeout says why): the client closes once it has
  // the reply; until then its bytes are read and dropped.
  ::shutdown(socket_.Get(), SHUT_WR);
  state_ = EState::Draining;
  loop_.SetDeadline(*this, web::kDrainTimeout);
  // Input that came while the request was answered has been announced
  // already and will not be again.
  if (!inputExhausted_ || inputPending_) Drain();
}

void THttpConnection::Drain() {
  // What is drained is dropped: one buffer per thread serves every
  // connection.
  thread_local std::array<char, web::kDrainChunkBytes> dropped;
  inputPending_ = false;
  for (;;) {
    const ssize_t received = ::recv(socket_.Get(), dropped.data(), dropped.size(), 0);
    if (received > 0) {
      drainedBytes_ += static_cast<std::size_t>(received);
      if (drainedBytes_ > web::kMaxDrainBytes) break;
      if (static_cast<std::size_t>(received) < dropped.size() && !peerShutDown_) return;
      continue;
    }
    if (received < 0 && errno == EINTR) continue;
    if (received < 0 && WouldBlock()) return;
    break;  // the client closed, or the connection failed
  }
  Close();
}

void THttpConnection::CloseFromAnyThread() noexcept {
  if (loop_.InLoopThread()) {
    Close();
    return;
  }
  try {
    loop_.Post([self = shared_from_this()] { self->Close(); });
  } catch (...) {
    // Out of memory: the connection closes when the server stops.
  }
}

void THttpConnection::Close() noexcept {
  if (state_ == EState::Closed) return;
  state_ = EState::Closed;
  if (countedOpen_) services_.Counters.ConnectionClosed();
  inFlight_.Reset();
  bodyLease_.Reset();
  loop_.Untrack(*this);
  // Closing the socket takes it out of the epoll set as well.
  socket_.Close();
  // An event of the same round may still name this connection.
  try {
    loop_.Retire(std::move(keepAlive_));
  } catch (...) {
    keepAlive_.reset();
  }
}

void StartHttpConnection(system::TFileDescriptor socket, std::string remoteAddress, TEventLoop& loop,
                         TConnectionServices& services) {
  std::make_shared<THttpConnection>(std::move(socket), std::move(remoteAddress), loop, services)->Start();
}

}  // namespace vintrel::engine
