#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/beast/core/flat_buffer.hpp>

#include "dispatch/Dispatcher.h"
#include "engine/EventLoop.h"
#include "engine/HttpWire.h"
#include "engine/ReplyBudget.h"
#include "engine/RequestsInFlight.h"
#include "metrics/ServerMetrics.h"
#include "system/FileDescriptor.h"
#include "web/HttpReply.h"

namespace vintrel::engine {

// What every connection of one server shares.
struct TConnectionServices {
  dispatch::TDispatcher& Dispatcher;
  metrics::TServerMetrics& Metrics;
  std::chrono::milliseconds RequestReadTimeout;
  std::chrono::milliseconds ReplyWriteTimeout;
  TRequestsInFlight& InFlight;
  TReplyBudget& ReplyBudget;
};

// One client connection on the I/O thread that accepted it: reads one
// request within the limits, hands it to the core once, writes what comes
// back, shuts down sending, reads and discards what the client still sends
// for a short while, and closes (no keep-alive). A request counts as in
// flight from the moment it is read until its reply has been sent.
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
  bool lingers_ = true;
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
  bool countedOpen_ = false;  // in the metrics' open connections
  std::shared_ptr<THttpConnection> keepAlive_;
};

}  // namespace vintrel::engine
