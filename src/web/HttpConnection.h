#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "web/Dispatcher.h"
#include "web/HttpReply.h"

namespace vintrel::web {

// What every connection of one server shares.
struct TConnectionServices {
  TDispatcher& Dispatcher;
  std::atomic<std::uint64_t>& BytesSent;
  std::chrono::milliseconds RequestReadTimeout;
};

// One client connection: reads one request within the limits, dispatches it,
// writes the reply and closes (no keep-alive).
// Thread safety: every step runs on the connection's strand, except that a
// worker that continued a request queued on its busy session sends the reply
// itself (Deliver) while no operation of the connection is pending. The object keeps itself alive
// through shared_from_this while an operation is pending.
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
  // Answers before dispatch; the unread rest of the request is drained.
  void Refuse(int status, std::string_view message);
  // The reply as it goes on the wire.
  std::string Serialise(THttpReply& reply) const;
  // Sends a reply and closes; see the comment in the definition.
  void Deliver(THttpReply reply);
  void Send(THttpReply reply, bool drainAfter);
  void OnWritten(boost::beast::error_code ec, std::size_t bytes);
  void Drain();
  void OnDrained(boost::beast::error_code ec, std::size_t bytes);
  void Close();

  boost::beast::tcp_stream stream_;
  TConnectionServices& services_;
  std::string remoteAddress_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  std::string wire_;
  std::size_t wireOffset_ = 0;
  bool headRequest_ = false;
  bool drainAfterWrite_ = false;
  std::size_t drainedBytes_ = 0;
  std::array<char, 16 * 1024> drainBuffer_{};
};

}  // namespace vintrel::web
