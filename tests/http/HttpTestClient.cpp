/*
 * Implements the test HTTP client. Request builds a request head from the Host, the jar's cookies
 * and the caller's headers. SendRaw delivers it either to an injected exchange function or over a
 * fresh TCP connection, reading until close or timeout. Parse splits the reply into status,
 * headers and body, and TakeCookies updates the jar from its Set-Cookie lines. StartSession chains
 * three requests that rely on the jar to carry the session cookie from one to the next, and
 * Inflate decompresses gzip or zlib bodies with zlib.
 */
#include "http/HttpTestClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <stdexcept>

#include "text/TextUtil.h"

namespace vintrel::testing {

namespace {

using text::EqualsIgnoreCase;

// Copies the trimmed view so the caller holds a string that owns its bytes.
std::string Trim(std::string_view text) { return std::string(text::TrimSpaces(text)); }

// Owns one socket descriptor and closes it on every return from SendRaw, including the early
// failure returns; copying is deleted so the descriptor is closed only once.
class TSocket {
 public:
  TSocket() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
  ~TSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;
  int Fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Linear, case-insensitive search that returns the first match; an absent header and an empty one
// both give "", so HasHeader tells them apart.
std::string THttpResponse::Header(std::string_view name) const {
  for (const auto& [key, value] : Headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool THttpResponse::HasHeader(std::string_view name) const {
  for (const auto& header : Headers) {
    if (EqualsIgnoreCase(header.first, name)) return true;
  }
  return false;
}

// Values keep arrival order, so TakeCookies applies a later line for the same name over an earlier
// one.
std::vector<std::string> THttpResponse::SetCookies() const {
  std::vector<std::string> values;
  for (const auto& [key, value] : Headers) {
    if (EqualsIgnoreCase(key, "Set-Cookie")) values.push_back(value);
  }
  return values;
}

THttpTestClient::THttpTestClient(unsigned short port, std::string host) : port_(port), host_(std::move(host)) {}

// Its requests name the program's own address as their Host.
THttpTestClient::THttpTestClient(TExchange exchange)
    : port_(8888), host_("127.0.0.1"), exchange_(std::move(exchange)) {}

// When an exchange is set it takes precedence, and the timeout is not used. A failed socket, an
// unparsable host or a failed connect each return "".
std::string THttpTestClient::SendRaw(std::string_view bytes, std::chrono::milliseconds timeout) const {
  if (exchange_) return exchange_(bytes);
  TSocket socket;
  if (socket.Fd() < 0) return {};
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port_);
  if (::inet_pton(AF_INET, host_.c_str(), &address.sin_addr) != 1) return {};
  if (::connect(socket.Fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};

  // send may accept only part of the bytes, so it is called again from the first unsent byte.
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket.Fd(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may refuse early; read what it answered
    sent += static_cast<std::size_t>(n);
  }
  std::string reply;
  char buffer[16 * 1024];
  // The timeout bounds all reads together rather than each one: after 15 s of a 20 s timeout, the
  // next poll waits at most 5 s.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waitFor{socket.Fd(), POLLIN, 0};
    // A poll timeout or error ends reading and returns whatever has arrived so far.
    if (::poll(&waitFor, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::recv(socket.Fd(), buffer, sizeof buffer, 0);
    // recv returning 0 is the normal end, since the server closes every connection after its
    // reply.
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  return reply;
}

// Without a blank line the whole text is the head and Body stays empty; for "" the loop reads one
// empty line, leaving StatusLine "" and Status 0.
THttpResponse THttpTestClient::Parse(const std::string& raw) {
  THttpResponse response;
  const auto headEnd = raw.find("\r\n\r\n");
  const std::string head = raw.substr(0, headEnd);
  if (headEnd != std::string::npos) response.Body = raw.substr(headEnd + 4);
  std::size_t lineStart = 0;
  bool first = true;
  // Using <= reads a last line that has no trailing CRLF; stepping lineStart two past the end then
  // stops the loop.
  while (lineStart <= head.size()) {
    auto lineEnd = head.find("\r\n", lineStart);
    if (lineEnd == std::string::npos) lineEnd = head.size();
    const std::string line = head.substr(lineStart, lineEnd - lineStart);
    if (first) {
      response.StatusLine = line;
      const auto space = line.find(' ');
      // atoi reads the digits after the first space, e.g. "HTTP/1.1 403 Forbidden" gives 403.
      if (space != std::string::npos) response.Status = std::atoi(line.c_str() + space + 1);
      first = false;
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
      response.Headers.emplace_back(line.substr(0, colon), Trim(std::string_view(line).substr(colon + 1)));
    }
    lineStart = lineEnd + 2;
  }
  return response;
}

THttpResponse THttpTestClient::Request(std::string_view method, std::string_view target,
                                       const std::vector<std::pair<std::string, std::string>>& headers,
                                       std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: " + host_ + ":" + std::to_string(port_) + "\r\n";
  // Cookies are joined with "; " in the map's key order.
  if (!cookies_.empty()) {
    std::string cookieLine;
    for (const auto& [name, value] : cookies_) {
      if (!cookieLine.empty()) cookieLine += "; ";
      cookieLine += name + "=" + value;
    }
    request += "Cookie: " + cookieLine + "\r\n";
  }
  bool hasLength = false;
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
    // A caller-supplied Content-Length or Transfer-Encoding suppresses the automatic length; Post
    // relies on this, since it adds its own Content-Length.
    hasLength = hasLength || EqualsIgnoreCase(name, "Content-Length") || EqualsIgnoreCase(name, "Transfer-Encoding");
  }
  // An empty body gets no Content-Length line.
  if (!body.empty() && !hasLength) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  request += "\r\n";
  request += body;
  // The jar is updated from every reply, error replies included.
  THttpResponse response = Parse(SendRaw(request));
  TakeCookies(response);
  return response;
}

THttpResponse THttpTestClient::Get(std::string_view target,
                                   const std::vector<std::pair<std::string, std::string>>& headers) {
  return Request("GET", target, headers);
}

THttpResponse THttpTestClient::Post(std::string_view target, std::string_view formBody,
                                    const std::vector<std::pair<std::string, std::string>>& headers) {
  auto allHeaders = headers;
  allHeaders.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  allHeaders.emplace_back("Content-Length", std::to_string(formBody.size()));
  return Request("POST", target, allHeaders, formBody);
}

// Only the text before the first ';' is taken as name=value, and a line without '=' is skipped.
// For "IW_Vintrel=abc_1; Path=/" the jar stores "abc_1" under IW_Vintrel. Expiry is recognised
// only by those two exact substrings.
void THttpTestClient::TakeCookies(const THttpResponse& response) {
  for (const std::string& setCookie : response.SetCookies()) {
    const std::string pair = setCookie.substr(0, setCookie.find(';'));
    const auto eq = pair.find('=');
    if (eq == std::string::npos) continue;
    const std::string name = Trim(std::string_view(pair).substr(0, eq));
    const std::string value = Trim(std::string_view(pair).substr(eq + 1));
    const bool expired = setCookie.find("Expires=Thu, 01 Jan 1970") != std::string::npos ||
                         setCookie.find("Max-Age=0") != std::string::npos;
    if (value.empty() || expired) {
      cookies_.erase(name);
    } else {
      cookies_[name] = value;
    }
  }
}

// Stops at the first non-200 reply and returns it. The session id comes from the cookie set by the
// GET; without that cookie IW_SessionID_ is sent empty.
THttpResponse THttpTestClient::StartSession(std::string_view width, std::string_view height) {
  const THttpResponse start = Get("/");
  if (start.Status != 200) return start;
  const std::string id = SessionId();
  const std::string fields = "IW_width=" + std::string(width) + "&IW_height=" + std::string(height) +
                             "&IW_SessionID_=" + id + "&IW_TrackID_=1";
  const THttpResponse check = Get("/$/StartCheck?IW_AjaxID=1&" + fields);
  if (check.Status != 200) return check;
  return Post("/", fields);
}

// The text before the first '_': "abc_1" gives "abc", and a value with no '_' is returned whole.
std::string THttpTestClient::SessionId() const {
  const auto found = cookies_.find("IW_Vintrel");
  if (found == cookies_.end()) return {};
  return found->second.substr(0, found->second.find('_'));
}

std::string Inflate(std::string_view compressed) {
  z_stream stream{};
  // 15 + 32: detect the gzip or zlib wrapper automatically.
  if (inflateInit2(&stream, 15 + 32) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  // The const_cast only fits zlib's non-const input field.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string out;
  char buffer[16 * 1024];
  int status = Z_OK;
  // Each pass drains up to 16 KiB of output. Z_BUF_ERROR with no input left means truncated data,
  // and any other error also leaves the loop; both then throw below, after inflateEnd has freed
  // zlib's state.
  while (status == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    status = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    if (status == Z_BUF_ERROR && stream.avail_in == 0) break;
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) throw std::runtime_error("compressed body is incomplete or invalid");
  return out;
}

}  // namespace vintrel::testing
