#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "http/EngineServer.h"
#include "http/PendingRequest.h"
#include "dispatch/reply/ErrorPages.h"

namespace vintrel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;


TEST(Reply, CompressionStartsAt1024BytesOfText) {
  TEngineServer engine;
  THttpTestClient browser = engine.StartedBrowser();
  struct TCase {
    std::size_t size;
    const char* type;
    const char* acceptEncoding;
    const char* expectedEncoding;  // "" = sent as it is
  };
  const TCase cases[] = {
      {1023, "text/plain", "gzip, deflate", ""},
      {1024, "text/plain", "gzip, deflate", "gzip"},
      {1024, "text/html%3B%20charset%3DUTF-8", "x-gzip", "x-gzip"},
      {1024, "application/x-javascript", "deflate", "deflate"},
      {1024, "text/plain", "x-deflate", "x-deflate"},
      {1023, "text/plain", "deflate", ""},
      {4096, "text/plain", "br", ""},
      {4096, "application/json", "gzip", ""},
  };
  for (const TCase& row : cases) {
    SCOPED_TRACE(std::to_string(row.size) + " " + row.type + " / " + row.acceptEncoding);
    const std::string target = "/Sized.php?n=" + std::to_string(row.size) + "&type=" + row.type;
    const THttpResponse reply = browser.Get(target, {{"Accept-Encoding", row.acceptEncoding}});
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Header("Content-Encoding"), row.expectedEncoding);
    EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.Body.size()));
    if (std::string(row.expectedEncoding).empty()) {
      EXPECT_EQ(reply.Body, std::string(row.size, 'x'));
      EXPECT_FALSE(reply.HasHeader("Vary"));
    } else {
      EXPECT_EQ(Inflate(reply.Body), std::string(row.size, 'x'));
      EXPECT_EQ(reply.Header("Vary"), "Accept-Encoding");
    }
  }
}

TEST(Reply, ErrorReplacesTheReplyWithAnEscapedPageAndTheSessionSurvives) {
  TEngineServer engine;
  THttpTestClient browser = engine.StartedBrowser();
  const std::string id = browser.SessionId();

  // "<b>x & 'y'\n完" as a query field.
  const THttpResponse failed = browser.Get("/Fail.php?message=%3Cb%3Ex+%26+'y'%0A%E5%AE%8C");
  EXPECT_EQ(failed.Status, 500);
  EXPECT_EQ(failed.Header("Content-Type"), "text/html; charset=UTF-8");
  EXPECT_THAT(failed.Body, HasSubstr("Application Error"));
  EXPECT_THAT(failed.Body, HasSubstr("Vintrel"));
  EXPECT_THAT(failed.Body, HasSubstr("&#60;b&#62;x&#32;&#38;&#32;&#39;y&#39;<br>&#23436;"));
  EXPECT_THAT(failed.Body, Not(HasSubstr("<b>x")));
  EXPECT_THAT(failed.Body, Not(HasSubstr("partial output")));
  EXPECT_TRUE(failed.SetCookies().empty());
  EXPECT_EQ(failed.Header("Cache-Control"), "no-cache");

  const THttpResponse refused = browser.Get("/Fail.php?status=403");
  EXPECT_EQ(refused.Status, 403);
  EXPECT_THAT(refused.Body, HasSubstr(dispatch::EscapeErrorText("Login required.")));
  EXPECT_TRUE(refused.SetCookies().empty());

  // The session lives on and is released: the next request runs in it.
  EXPECT_EQ(browser.SessionId(), id);
  EXPECT_EQ(browser.Get("/Echo.php?id=3").Body, "id=3");
  EXPECT_EQ(engine.server.Server().ActiveSessions(), 1u);
}

TEST(Reply, TemplateFolderReplacesTheErrorPage) {
  TTestServerOptions options;
  // The template folder is read when the server starts, so it is filled
  // through a settings hook that runs before.
  std::filesystem::path templates;
  options.AdjustSettings = [&templates](dispatch::TServerSettings& settings) {
    templates = settings.TemplateDir;
    std::ofstream(templates / "AppError.html") << "custom: {{Message}}";
  };
  TEngineServer engine(std::move(options));
  THttpTestClient browser = engine.StartedBrowser();
  EXPECT_EQ(browser.Get("/Fail.php?message=boom").Body, "custom: boom");
}

// The most a TCP send buffer grows to on this machine (4 MB by default).
std::size_t LargestSendBuffer() {
  std::ifstream settings("/proc/sys/net/ipv4/tcp_wmem");
  std::size_t least = 0, initial = 0, largest = 0;
  return settings >> least >> initial >> largest ? largest : std::size_t{4} << 20;
}

// Some clients send a CRLF after a POST body. The reply is larger than the
// socket buffers can hold, so the server is still sending it when those
// bytes arrive; closing on them unread would reset the connection and cut
// the reply off. The client's receive buffer is kept small, so a reply of
// twice the largest send buffer is enough: a larger one would only risk
// the server's own write deadline on a busy machine.
TEST(Reply, BytesSentAfterTheRequestDoNotCutTheReplyOff) {
  TTestServerOptions options;
  options.Listen = true;
  TTestServer server(std::move(options));
  const std::string file(2 * LargestSendBuffer() + (1 << 20), 'z');
  server.WriteWebFile("big.txt", file);

  const TPendingRequest post(server.Port(), "POST /big.txt HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\na=1",
                             64 * 1024);
  ASSERT_TRUE(post.Sent());
  // The delays only give a reset the chance to happen.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(post.SendMore("\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::string reply = post.Reply(std::chrono::seconds(20));

  const std::size_t headEnd = reply.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << "no reply head";
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply.substr(0, headEnd);
  EXPECT_EQ(reply.size() - headEnd - 4, file.size()) << "the reply was cut off";
}

// A request without a body is not drained: its connection closes as soon as
// the reply is handed to the kernel, which still delivers all of it to a
// client that reads slowly.
TEST(Reply, AGetsLargeReplyArrivesWholeAfterTheServerHasClosed) {
  TTestServerOptions options;
  options.Listen = true;
  TTestServer server(std::move(options));
  const std::string file(2 * LargestSendBuffer() + (1 << 20), 'y');
  server.WriteWebFile("big.txt", file);

  const TPendingRequest get(server.Port(), "GET /big.txt HTTP/1.1\r\nHost: x\r\n\r\n", 64 * 1024);
  ASSERT_TRUE(get.Sent());
  const std::string reply = get.Reply(std::chrono::seconds(20));

  const std::size_t headEnd = reply.find("\r\n\r\n");
  ASSERT_NE(headEnd, std::string::npos) << "no reply head";
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 ")) << reply.substr(0, headEnd);
  EXPECT_EQ(reply.size() - headEnd - 4, file.size()) << "the reply was cut off";
}

}  // namespace
}  // namespace vintrel::testing
