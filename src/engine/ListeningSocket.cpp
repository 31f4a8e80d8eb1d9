#include "engine/ListeningSocket.h"

#include <sys/socket.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "system/SystemError.h"

namespace vintrel::engine {

namespace {

[[noreturn]] void ThrowSystemError() { throw system::SystemError(); }

}  // namespace

TListeningSocket::TListeningSocket(const std::string& bindAddress, unsigned short port) {
  // Asio only parses and formats the address here; the socket is ours.
  boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::make_address(bindAddress), port);
  fd_ = system::TFileDescriptor(
      ::socket(endpoint.protocol().family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
  if (!fd_.Valid()) ThrowSystemError();
  // Lets a restarted server bind while the last run's connections linger in
  // TIME_WAIT; it does not let two listeners share the port.
  const int on = 1;
  if (::setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) ThrowSystemError();
  if (::bind(fd_.Get(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) != 0) ThrowSystemError();
  if (::listen(fd_.Get(), SOMAXCONN) != 0) ThrowSystemError();
  boost::asio::ip::tcp::endpoint bound;
  socklen_t length = static_cast<socklen_t>(bound.capacity());
  if (::getsockname(fd_.Get(), bound.data(), &length) != 0) ThrowSystemError();
  bound.resize(length);
  port_ = bound.port();
}

}  // namespace vintrel::engine
