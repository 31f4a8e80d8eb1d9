#include "engine/Acceptor.h"

#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <boost/asio/ip/tcp.hpp>

#include "engine/PeerAddress.h"
#include "system/SystemError.h"
#include "web/Limits.h"

namespace vintrel::engine {

TAcceptor::TAcceptor(TEventLoop& loop, int listeningFd, TConnectionServices& services, TLog log)
    : loop_(loop),
      listeningFd_(listeningFd),
      services_(services),
      log_(std::move(log)),
      retryDelay_(web::kAcceptRetryFirstDelay) {}

void TAcceptor::Start() {
  if (!WatchSocket()) throw system::SystemError();
}

bool TAcceptor::WatchSocket() noexcept {
  // Level-triggered: a connection left in the queue (another thread was
  // woken too, or this one took only the first) is reported again.
  return loop_.Watch(listeningFd_, EPOLLIN | EPOLLEXCLUSIVE, *this);
}

void TAcceptor::Stop() noexcept {
  stopped_ = true;
  loop_.Unwatch(listeningFd_);
  loop_.Untrack(*this);
}

void TAcceptor::OnEvents(std::uint32_t) {
  if (stopped_) return;
  // One connection per wake-up, as nginx does by default: the other threads
  // take their share of a burst.
  boost::asio::ip::tcp::endpoint peer;
  socklen_t length = static_cast<socklen_t>(peer.capacity());
  const int fd = ::accept4(listeningFd_, peer.data(), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Nothing left to take (another thread took it), or a client that gave
    // up before it was accepted.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED || errno == EPROTO) return;
    if (log_) log_("Error: accept failed: " + system::ErrnoMessage());
    loop_.Unwatch(listeningFd_);
    loop_.SetDeadline(*this, retryDelay_);
    retryDelay_ = std::min(retryDelay_ * 2, std::chrono::milliseconds(web::kAcceptRetryMaxDelay));
    return;
  }
  system::TFileDescriptor socket(fd);
  retryDelay_ = web::kAcceptRetryFirstDelay;
  peer.resize(length);
  StartHttpConnection(std::move(socket), PeerAddressText(peer.data(), length), loop_, services_);
}

void TAcceptor::OnDeadline() {
  loop_.Untrack(*this);
  if (stopped_) return;
  if (!WatchSocket()) {
    if (log_) log_("Error: accept failed: " + system::ErrnoMessage());
    loop_.SetDeadline(*this, retryDelay_);
  }
}

}  // namespace vintrel::engine
