// The whole request path without a socket: raw request bytes go through the
// parser and its limits, path decoding, the session step, the program's own
// handlers on a small database, reply completion and serialisation. Every
// reply must keep the promises a browser relies on:
// - a status line and header lines that parse;
// - Content-Length equal to the body (no body for HEAD and 304, unless the
//   request was refused before its method counted; a 304 has no
//   Content-Length at all);
// - no session cookie on 404 and 302 replies;
// - no request text echoed unescaped into an error page: every "<", ">",
//   "&" and quote of such a page belongs to its own markup.
//
// The server is the program's own controller with its three handlers on a
// small database. Two live sessions are seeded: "@S1@" in the input stands for the cookie
// value of a logged-in session, "@S2@" for one that has not logged in. The
// server is built afresh (database included) when inputs have opened many
// sessions or ended a seeded one, so runs stay independent enough to repeat.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "http/HttpTestClient.h"
#include "http/TestServer.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace {

namespace fs = std::filesystem;
using vintrel::fuzz::Require;

constexpr std::string_view kPassword = "fuzz-secret";
// More sessions than this and the server is built afresh.
constexpr std::size_t kMaxSessionsBeforeRebuild = 64;
constexpr std::size_t kMaxRunsBeforeRebuild = 5000;

// A small database with the three tables and the account admin/fuzz-secret.
void WriteDatabase(const fs::path& file) {
  fs::remove(file);
  vintrel::testing::TTestDatabase db(file.string());
  db.Exec(
      "create table Manage(username text, password text);"
      "insert into Manage values('admin','fuzz-secret');"
      "create table Tree(id text primary key, text text);"
      "insert into Tree values('A10','Fruit'),('A1001','Apple'),('A11','Bread');"
      "create table product(codeID text primary key, p_tid text, p_name text, price real, qty integer);"
      "insert into product values('C1','A1001','Apple',2.5,10),('C2','A11','Rye',1,3);");
}

// The program's server controller reached through its socket-free exchange,
// with a web root holding a page, a script large enough to be compressed and
// a hidden file that must never be served.
class TFuzzServer {
 public:
  TFuzzServer() { Build(); }

  std::string Exchange(const std::string& request) { return server_->Server().Exchange(request); }

  // Input bytes with the session placeholders replaced.
  std::string WithSessions(std::string_view input) const {
    std::string request(input);
    Replace(request, "@S1@", loggedIn_ + "_1");
    Replace(request, "@S2@", guest_ + "_1");
    return request;
  }

  void AfterRun() {
    auto& sessions = server_->Server().Sessions();
    if (++runs_ >= kMaxRunsBeforeRebuild || sessions.Count() > kMaxSessionsBeforeRebuild ||
        !sessions.Find(loggedIn_) || !sessions.Find(guest_)) {
      Build();
    }
  }

 private:
  static void Replace(std::string& text, std::string_view placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
      text.replace(at, placeholder.size(), value);
      at += value.size();
    }
  }

  void Build() {
    server_.reset();
    const fs::path database = folder_.Path() / "Mydata.db3";
    WriteDatabase(database);
    vintrel::testing::TTestServerOptions options;
    options.DatabaseFile = database;
    server_ = std::make_unique<vintrel::testing::TTestServer>(std::move(options));
    server_->WriteWebFile("index.html", "<!DOCTYPE html><html><body>index</body></html>");
    server_->WriteWebFile("js/app.js", std::string(3000, 'a'));
    server_->WriteWebFile(".secret", "hidden");
    loggedIn_ = StartSession(true);
    guest_ = StartSession(false);
    runs_ = 0;
  }

  // The browser's start exchange (and a login); returns the session id.
  std::string StartSession(bool logIn) {
    const std::string start = Exchange("GET / HTTP/1.1\r\nHost: fuzz\r\n\r\n");
    const std::string marker = "IW_Vintrel=";
    const std::size_t at = start.find(marker);
    if (at == std::string::npos) throw std::runtime_error("fixture: no session cookie");
    const std::size_t begin = at + marker.size();
    const std::string id = start.substr(begin, start.find('_', begin) - begin);
    const std::string cookie = "Cookie: IW_Vintrel=" + id + "_1\r\n";
    Exchange("GET /$/StartCheck?IW_width=1024&IW_height=768 HTTP/1.1\r\nHost: fuzz\r\n" + cookie + "\r\n");
    Exchange("POST / HTTP/1.1\r\nHost: fuzz\r\n" + cookie + "Content-Length: 0\r\n\r\n");
    if (logIn) {
      const std::string login = Exchange("GET /Login.php?username=admin&passw=" + std::string(kPassword) +
                                         " HTTP/1.1\r\nHost: fuzz\r\n" + cookie + "\r\n");
      if (!login.ends_with("\r\n\r\n1")) throw std::runtime_error("fixture: login failed");
    }
    return id;
  }

  vintrel::testing::TTempFolder folder_;
  std::unique_ptr<vintrel::testing::TTestServer> server_;
  std::string loggedIn_;
  std::string guest_;
  std::size_t runs_ = 0;
};

bool IsTokenChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The markup our error pages are made of; anything else that looks like
// markup came from the request.
constexpr std::string_view kErrorPageTags[] = {
    "<!DOCTYPE html>", "<html>", "</html>", "<head>", "</head>", "<meta charset=\"utf-8\">", "<title>", "</title>",
    "<style>", "</style>", "<body>", "</body>", "<h1>", "</h1>", "<p>", "</p>", "<a href=\"/$/start\">", "</a>",
    "<br>",
};

void CheckErrorPage(std::string_view body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (c == '<') {
      bool known = false;
      for (std::string_view tag : kErrorPageTags) {
        if (body.substr(i).starts_with(tag)) {
          i += tag.size() - 1;
          known = true;
          break;
        }
      }
      Require(known, "error page holds only its own markup", body.substr(i, 60));
    } else if (c == '&') {
      std::size_t end = i + 1;
      Require(end < body.size() && body[end] == '#', "error page: '&' only in character references", body.substr(i, 20));
      for (++end; end < body.size() && body[end] >= '0' && body[end] <= '9';) ++end;
      Require(end > i + 2 && end < body.size() && body[end] == ';', "error page: well-formed character reference",
              body.substr(i, 20));
      i = end;
    } else {
      Require(c != '>' && c != '"' && c != '\'', "error page: no stray '>' or quote", body.substr(i, 40));
    }
  }
}

void CheckReply(std::string_view request, std::string_view reply) {
  if (reply.empty()) return;  // a request that never became whole: only closed
  const std::size_t headEnd = reply.find("\r\n\r\n");
  Require(headEnd != std::string_view::npos, "reply head ends with a blank line", reply.substr(0, 200));
  const std::string_view head = reply.substr(0, headEnd + 2);
  const std::string_view body = reply.substr(headEnd + 4);

  const std::size_t lineEnd = head.find("\r\n");
  const std::string_view statusLine = head.substr(0, lineEnd);
  Require(statusLine.size() >= 13 && statusLine.starts_with("HTTP/1.1 ") && statusLine[12] == ' ',
          "status line", statusLine);
  int status = 0;
  for (std::size_t k = 9; k < 12; ++k) {
    Require(statusLine[k] >= '0' && statusLine[k] <= '9', "status code", statusLine);
    status = status * 10 + (statusLine[k] - '0');
  }
  Require(status >= 100 && status <= 599, "status code range", statusLine);

  long long contentLength = -1;
  bool hasCookie = false;
  std::string contentType;
  std::string contentEncoding;
  for (std::size_t at = lineEnd + 2; at < head.size();) {
    const std::size_t end = head.find("\r\n", at);
    const std::string_view line = head.substr(at, end - at);
    at = end + 2;
    const std::size_t colon = line.find(':');
    Require(colon != std::string_view::npos && colon > 0, "header line has a name", line);
    for (char c : line.substr(0, colon)) Require(IsTokenChar(c), "header name is a token", line);
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    for (char c : value) Require(c != '\r' && c != '\n' && c != '\0', "header value on one line", line);
    const std::string lower = [&] {
      std::string text(name);
      for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return text;
    }();
    if (lower == "content-length") {
      Require(contentLength < 0, "one Content-Length", head);
      Require(!value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos,
              "Content-Length is a number", line);
      contentLength = std::stoll(std::string(value));
    } else if (lower == "set-cookie") {
      hasCookie = true;
    } else if (lower == "content-type") {
      contentType = value;
    } else if (lower == "content-encoding") {
      contentEncoding = value;
    }
  }

  // A request refused before it reaches the core (bad syntax, limits,
  // Transfer-Encoding) is answered without regard to its method.
  const bool refused = status == 400 || status == 408 || status == 413 || status == 431 || status == 501;
  const bool isHead = request.starts_with("HEAD ") && !refused;
  if (status == 304) Require(contentLength < 0, "no Content-Length on a 304", head);
  if (isHead || status == 304) {
    Require(body.empty(), "no body for HEAD or 304", statusLine);
  } else {
    Require(contentLength >= 0, "Content-Length present", head);
    Require(static_cast<std::size_t>(contentLength) == body.size(), "Content-Length equals the body", head);
  }
  if (status == 404 || status == 302) Require(!hasCookie, "no cookie on 404 or 302", head);
  if (status >= 400 && contentType.starts_with("text/html")) {
    CheckErrorPage(contentEncoding.empty() ? std::string(body) : vintrel::testing::Inflate(body));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static TFuzzServer server;
  const std::string request = server.WithSessions(std::string_view(reinterpret_cast<const char*>(data), size));
  const std::string reply = server.Exchange(request);
  // VINTREL_FUZZ_SHOW=1 prints each exchange, to read what a corpus file does.
  static const bool show = std::getenv("VINTREL_FUZZ_SHOW") != nullptr;
  if (show) std::fprintf(stderr, "--- request\n%s\n--- reply\n%s\n", request.c_str(), reply.c_str());
  CheckReply(request, reply);
  server.AfterRun();
  return 0;
}
