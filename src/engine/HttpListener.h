#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "engine/HttpConnection.h"

namespace vintrel::engine {

// Accepts connections and starts a THttpConnection for each. A failed accept
// (EMFILE and the like) is logged and retried after a growing pause; the
// listener never gives up and never spins.
// Thread safety: construct on any thread; Start and Stop may be called from
// any thread but an I/O thread (they post to the listener's strand; Stop
// waits until the acceptor is closed).
class THttpListener : public std::enable_shared_from_this<THttpListener> {
 public:
  using TLog = std::function<void(const std::string&)>;

  // Binds and listens; throws std::runtime_error with the system's message
  // (for example "Address already in use") when that fails.
  THttpListener(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& endpoint,
                TConnectionServices& services, TLog log);

  unsigned short Port() const { return port_; }
  void Start();
  void Stop();

 private:
  void Accept();
  void OnAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);

  boost::asio::io_context& io_;
  boost::asio::strand<boost::asio::io_context::executor_type> strand_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer retryTimer_;
  std::chrono::milliseconds retryDelay_;
  TConnectionServices& services_;
  TLog log_;
  // The client of the accept in progress (one at a time, on the strand).
  boost::asio::ip::tcp::endpoint peer_;
  unsigned short port_ = 0;
};

}  // namespace vintrel::engine
