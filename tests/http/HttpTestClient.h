#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintrel::testing {

// One parsed HTTP reply.
struct THttpResponse {
  int Status = 0;
  std::string StatusLine;
  std::vector<std::pair<std::string, std::string>> Headers;  // in arrival order
  std::string Body;                                           // as sent (not decompressed)

  // First header of that name (any case), or "".
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // Every "Set-Cookie" value.
  std::vector<std::string> SetCookies() const;
};

// A small blocking HTTP/1.1 client for tests: one connection per request
// (the server closes every connection), a cookie jar for the session cookie,
// and the browser's session start exchange.
// Thread safety: one thread per client object; use one client per simulated
// browser.
class THttpTestClient {
 public:
  explicit THttpTestClient(unsigned short port, std::string host = "127.0.0.1");
  // A client whose requests go to `exchange` (request bytes in, reply bytes
  // out) instead of a socket; they carry "Host: 127.0.0.1:8888".
  using TExchange = std::function<std::string(std::string_view)>;
  explicit THttpTestClient(TExchange exchange);

  // Sends raw bytes and reads until the server closes the connection (the
  // timeout applies to a socket only).
  // Returns "" when the connection fails or is reset before any reply byte.
  std::string SendRaw(std::string_view bytes, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  // Parses a raw reply (status line, headers, body after the blank line).
  static THttpResponse Parse(const std::string& raw);

  // A request with the jar's cookies; the reply's Set-Cookie lines update
  // the jar (an empty value or a past expiry removes the cookie).
  THttpResponse Request(std::string_view method, std::string_view target,
                        const std::vector<std::pair<std::string, std::string>>& headers = {},
                        std::string_view body = {});
  THttpResponse Get(std::string_view target, const std::vector<std::pair<std::string, std::string>>& headers = {});
  // A form post ("application/x-www-form-urlencoded").
  THttpResponse Post(std::string_view target, std::string_view formBody,
                     const std::vector<std::pair<std::string, std::string>>& headers = {});

  // The browser's first visit: GET / (start page, cookie), GET /$/StartCheck
  // with the window size, POST / (index.html). Returns the last reply; the
  // jar then holds the session cookie.
  THttpResponse StartSession(std::string_view width = "1024", std::string_view height = "768");

  // The session id from the jar's "IW_Vintrel" cookie (text before "_"), or "".
  std::string SessionId() const;

  std::map<std::string, std::string>& Cookies() { return cookies_; }
  const std::map<std::string, std::string>& Cookies() const { return cookies_; }

 private:
  void TakeCookies(const THttpResponse& response);

  unsigned short port_ = 0;
  std::string host_;
  TExchange exchange_;
  std::map<std::string, std::string> cookies_;
};

// Decompresses a gzip or zlib ("deflate") body; throws on bad data.
std::string Inflate(std::string_view compressed);

}  // namespace vintrel::testing
