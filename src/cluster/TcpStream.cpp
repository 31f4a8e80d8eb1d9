/*
 * Implements a TCP connection over a non-blocking socket. Connect resolves the address with
 * getaddrinfo and tries each result in turn against one shared deadline. SendAll and ReadExact
 * retry after EAGAIN and EINTR, and wait in WaitFor's poll between tries, so no single stall
 * outlasts its wait. Failures come out as ETransportError carrying the errno text.
 */
#include "cluster/TcpStream.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "system/SystemError.h"

namespace vintrel::cluster {

namespace {

// Reads land in pieces of at most this many bytes, so a length field that
// lies cannot make the client reserve memory the peer never sends.
constexpr std::size_t kReadPieceBytes = 64 * 1024;

int PollMilliseconds(std::chrono::milliseconds wait) {
  // poll takes an int of milliseconds. A negative wait, such as a deadline 5 ms past, becomes 0
  // and poll returns at once. The cap of one day keeps a huge wait within an int.
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, 24 * 3600 * 1000));
}

[[noreturn]] void ThrowErrno(const std::string& what, int error = errno) {
  throw ETransportError(what + ": " + system::ErrnoMessage(error));
}

struct TAddrInfoFree {
  void operator()(addrinfo* info) const { ::freeaddrinfo(info); }
};

}  // namespace

THostPort SplitHostPort(std::string_view address) {
  // The last colon splits, so "[::1]:5432" gives "[::1]" before the brackets are taken off.
  const std::size_t colon = address.rfind(':');
  // Rejects text with no colon, ":80" (empty host) and "host:" (empty port).
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size()) {
    throw ETransportError("\"" + std::string(address) + "\" is not host:port");
  }
  std::string_view host = address.substr(0, colon);
  if (host.front() == '[') {
    // "[]" and "[::1" are rejected; only a bracketed host with something inside goes on.
    if (host.size() < 3 || host.back() != ']') throw ETransportError("\"" + std::string(address) + "\" is not [v6]:port");
    host = host.substr(1, host.size() - 2);
  }
  return {std::string(host), std::string(address.substr(colon + 1))};
}

TTcpStream TTcpStream::Connect(std::string_view address, std::chrono::milliseconds timeout) {
  const THostPort target = SplitHostPort(address);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port must be numeric; service names are not looked up.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(target.host.c_str(), target.port.c_str(), &hints, &found);
  if (resolved != 0) {
    throw ETransportError("cannot resolve " + std::string(address) + ": " + ::gai_strerror(resolved));
  }
  const std::unique_ptr<addrinfo, TAddrInfoFree> owner(found);
  // One deadline covers all candidates, so a later address gets only the time that is left.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string problem;
  for (const addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
    system::TFileDescriptor fd(::socket(candidate->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
    // Failing to create a socket ends the whole attempt rather than moving on to the next address.
    if (!fd.Valid()) ThrowErrno("socket");
    const int on = 1;
    ::setsockopt(fd.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // A non-blocking connect can finish at once, for example on loopback.
    if (::connect(fd.Get(), candidate->ai_addr, candidate->ai_addrlen) == 0) return TTcpStream(std::move(fd));
    // Any other error is kept as the problem to report, and the next address is tried.
    if (errno != EINPROGRESS) {
      problem = "connect to " + std::string(address) + ": " + system::ErrnoMessage();
      continue;
    }
    pollfd watch{fd.Get(), POLLOUT, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // POLLOUT signals that the connect ended either way; SO_ERROR below tells which way.
    const int ready = ::poll(&watch, 1, PollMilliseconds(left));
    if (ready == 0) {
      // The message gives the whole timeout, not the part this address had left.
      problem = "connect to " + std::string(address) + ": no answer within " + std::to_string(timeout.count()) + " ms";
      continue;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A failing poll counts as this address failing, with poll's errno.
    if (ready < 0) {
      error = errno;
    } else if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error == 0) return TTcpStream(std::move(fd));
    problem = "connect to " + std::string(address) + ": " + system::ErrnoMessage(error);
  }
  // problem is empty only when getaddrinfo returned no entries.
  throw ETransportError(problem.empty() ? "no address for " + std::string(address) : problem);
}

void TTcpStream::WaitFor(short events, std::chrono::milliseconds wait, const char* doing) const {
  pollfd watch{fd_.Get(), events, 0};
  for (;;) {
    // After EINTR the poll starts again with the full wait.
    const int ready = ::poll(&watch, 1, PollMilliseconds(wait));
    // Readiness also covers errors and hangups; the following send or recv reports them.
    if (ready > 0) return;
    if (ready == 0) {
      throw ETransportError(std::string("no progress ") + doing + " within " + std::to_string(wait.count()) + " ms");
    }
    if (errno != EINTR) ThrowErrno(std::string("poll ") + doing);
  }
}

void TTcpStream::SendAll(std::string_view bytes, std::chrono::milliseconds wait) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into EPIPE instead of SIGPIPE.
    const ssize_t sent = ::send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // `wait` bounds each stall, not the whole send.
      WaitFor(POLLOUT, wait, "sending");
    } else if (sent < 0 && errno != EINTR) {
      ThrowErrno("send");
    }
  }
}

void TTcpStream::ReadExact(std::size_t count, std::string& out, std::chrono::milliseconds wait) {
  // end is the size out must reach; whatever out already held stays in front.
  const std::size_t end = out.size() + count;
  while (out.size() < end) {
    const std::size_t start = out.size();
    // For count 200000, reads ask for at most 65536, 65536, 65536 and 3392 bytes.
    const std::size_t piece = std::min(end - start, kReadPieceBytes);
    out.resize(start + piece);
    const ssize_t got = ::recv(fd_.Get(), out.data() + start, piece, 0);
    // The string shrinks back to what actually arrived; on close or error, back to start.
    out.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got > 0) {
      // The engine's side of the connection keeps Nagle's algorithm on: a
      // reply of many batches would wait for our delayed acknowledgement
      // (about 40 ms a time). Acknowledging at once (which the kernel
      // forgets again, so after every read) lets its next batch go.
      const int on = 1;
      ::setsockopt(fd_.Get(), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      continue;
    }
    // recv returns zero only on an orderly close, since piece is never zero here.
    if (got == 0) throw ETransportError("the node closed the connection");
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      WaitFor(POLLIN, wait, "receiving");
    } else if (errno != EINTR) {
      ThrowErrno("recv");
    }
  }
}

bool TTcpStream::PeerClosedOrSpoke() const {
  pollfd watch{fd_.Get(), POLLIN, 0};
  // Any nonzero result counts: readable data, hangup, error, or poll failing itself.
  return ::poll(&watch, 1, 0) != 0;
}

}  // namespace vintrel::cluster
