#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>

#include "dispatch/Dispatcher.h"
#include "engine/HttpWire.h"
#include "engine/RequestsInFlight.h"
#include "web/HttpReply.h"

namespace vintrel::engine {

// What every connection of one server shares.
struct TConnectionServices {
  dispatch::TDispatcher& Dispatcher;
  std::atomic<std::uint64_t>& BytesSent;
  std::chrono::milliseconds RequestReadTimeout;
  TRequestsInFlight& InFlight;
};

// One client connection: reads one request within the limits, hands it to
// the core once, writes what comes back, shuts down sending, reads and
// discards what the client still sends for a short while, and closes (no
// keep-alive). A request counts as in flight from the moment it is read
// until its reply has been sent.
// Thread safety: every step runs on the connection's strand; a reply that the
// core finishes on another thread is posted to the strand to be written. The
// object keeps itself alive through shared_from_this while an operation is
// pending.
class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
 public:
  // `remote` is the client's address as the accept reported it.
  THttpConnection(boost::asio::ip::tcp::socket socket, const boost::asio::ip::tcp::endpoint& remote,
                  TConnectionServices& services);
  void Start();

 private:
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void OnBody(boost::beast::error_code ec);
  void OnReadError(boost::beast::error_code ec);
  void Submit();
  // The one writer: sends the reply, then drains what the client still
  // sends and closes.
  void Write(const web::THttpReply& reply);
  void WriteNow();
  void OnWritten(boost::beast::error_code ec, std::size_t bytes);
  void OnReplySent();
  void Drain();
  void OnDrained(boost::beast::error_code ec, std::size_t bytes);
  void Close();

  boost::beast::tcp_stream stream_;
  TConnectionServices& services_;
  std::string remoteAddress_;
  boost::beast::flat_buffer buffer_;
  std::optional<TRequestParser> parser_;
  std::string wire_;
  TRequestsInFlight::TMark inFlight_;
  std::size_t drainedBytes_ = 0;
  // Only ever written by reads, so not zero-filled: clearing 16 KB on every
  // connection cost a fifth of a small request's instructions.
  std::array<char, 16 * 1024> drainBuffer_;
};

}  // namespace vintrel::engine
