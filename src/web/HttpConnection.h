#pragma once

#include <array>
#include <chrono>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "web/Dispatcher.h"
#include "web/HttpReply.h"
#include "web/WorkerPool.h"

namespace vintrel::web {

// What every connection of one server shares.
struct TConnectionServices {
  TDispatcher& Dispatcher;
  TWorkerPool& Pool;
  std::atomic<std::uint64_t>& BytesSent;
  std::chrono::milliseconds RequestReadTimeout;
};

// One client connection: reads one request within the limits, hands it to
// the worker pool, writes the reply and closes (no keep-alive).
// Thread safety: every step runs on the connection's strand; the reply comes
// back from a worker by a post to that strand. The object keeps itself alive
// through shared_from_this while an operation is pending.
class THttpConnection : public std::enable_shared_from_this<THttpConnection> {
 public:
  THttpConnection(boost::asio::ip::tcp::socket socket, TConnectionServices& services);
  void Start();

 private:
  void ReadHead();
  void OnHead(boost::beast::error_code ec);
  void OnBody(boost::beast::error_code ec);
  void OnReadError(boost::beast::error_code ec);
  void Submit();
  // Answers before dispatch; the unread rest of the request is drained.
  void Refuse(int status, std::string_view message);
  void Send(THttpReply reply, bool drainAfter);
  void OnWritten(boost::beast::error_code ec, std::size_t bytes);
  void Drain();
  void OnDrained(boost::beast::error_code ec, std::size_t bytes);
  void Close();

  boost::beast::tcp_stream stream_;
  TConnectionServices& services_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  boost::beast::http::response<boost::beast::http::string_body> response_;
  bool headRequest_ = false;
  bool drainAfterWrite_ = false;
  std::size_t drainedBytes_ = 0;
  std::array<char, 16 * 1024> drainBuffer_{};
};

}  // namespace vintrel::web
