/*
 * Tests CompressReplyIfWorthIt: the encoding it picks from Accept-Encoding, the replies it leaves
 * unchanged (small, not text, not status 200, or disabled), that a compressed reply is not
 * compressed again, and that threads compress at the same time without mixing output. Complete
 * builds a request and a reply and runs the function; Inflate decodes in one zlib wrapper only, so
 * an answer in the wrong wrapper fails the test.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

#include "dispatch/reply/ReplyCompression.h"
#include "support/ReplyHeaders.h"

namespace vintrel::dispatch {
namespace {

using testing::HeaderOf;

// In zlib, 15 plus 16 decodes the gzip wrapper only and plain 15 the zlib wrapper only.
constexpr int kGzipOnly = 15 + 16;
constexpr int kZlibOnly = 15;

// Inflates `data` in exactly the given wrapper; fails the test otherwise.
std::string Inflate(const std::string& data, int windowBits) {
  // Value-initialised, so zalloc and zfree are null and zlib uses its default allocators.
  z_stream stream{};
  EXPECT_EQ(inflateInit2(&stream, windowBits), Z_OK);
  // 1 MiB of output is far above any body here (at most 20327 bytes), so a single inflate call
  // with Z_FINISH can finish.
  std::string out(1 << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  inflateEnd(&stream);
  // Z_STREAM_END with no input left means the data is exactly one complete stream with no trailing
  // bytes.
  EXPECT_EQ(result, Z_STREAM_END);
  EXPECT_EQ(stream.avail_in, 0u);
  return out;
}

std::string TextOfSize(std::size_t size) {
  std::string text;
  while (text.size() < size) text += "{\"p_id\":" + std::to_string(text.size()) + ",\"name\":\"product\"},";
  text.resize(size);
  return text;
}

web::THttpReply Complete(const char* acceptEncoding, std::string body,
                         const char* contentType = "text/html; charset=UTF-8", int status = 200, bool enabled = true) {
  web::THttpRequest request;
  if (acceptEncoding) request.Headers.emplace_back("Accept-Encoding", acceptEncoding);
  web::THttpReply reply;
  reply.Status = status;
  reply.ContentType = contentType;
  reply.WriteString(body);
  // The 1023 and 1024 byte cases below place this limit between those two sizes.
  CompressReplyIfWorthIt(request, reply, enabled, web::kMinimumCompressedBodyBytes);
  return reply;
}

TEST(ReplyCompression, ChoosesTheEncodingFromAcceptEncoding) {
  const struct {
    const char* AcceptEncoding;
    const char* Encoding;  // "" when the body stays as it is
    int WindowBits;
  } cases[] = {
      {"gzip", "gzip", kGzipOnly},
      {"GZIP", "gzip", kGzipOnly},
      {"gzip, deflate, br", "gzip", kGzipOnly},
      {"x-gzip", "x-gzip", kGzipOnly},
      {"deflate, x-gzip", "x-gzip", kGzipOnly},
      {"deflate", "deflate", kZlibOnly},
      {"Deflate", "deflate", kZlibOnly},
      {"x-deflate", "x-deflate", kZlibOnly},
      {"br", "", 0},
      {"identity", "", 0},
      {nullptr, "", 0},
  };
  // 5000 bytes is well above the limit, so only the encoding decides the result.
  const std::string body = TextOfSize(5000);
  for (const auto& c : cases) {
    const web::THttpReply reply = Complete(c.AcceptEncoding, body);
    const std::string label = c.AcceptEncoding ? c.AcceptEncoding : "(none)";
    EXPECT_EQ(HeaderOf(reply, "Content-Encoding"), c.Encoding) << label;
    // An empty encoding means the body is untouched and no Vary header is added.
    if (*c.Encoding == '\0') {
      EXPECT_EQ(reply.Body(), body) << label;
      EXPECT_EQ(HeaderOf(reply, "Vary"), "") << label;
    } else {
      EXPECT_LT(reply.Body().size(), body.size()) << label;
      EXPECT_EQ(Inflate(reply.Body(), c.WindowBits), body) << label;
      EXPECT_EQ(HeaderOf(reply, "Vary"), "Accept-Encoding") << label;
    }
  }
}

TEST(ReplyCompression, CompressesOnlyLargeTextRepliesWithStatus200) {
  const struct {
    std::size_t Size;
    const char* ContentType;
    int Status;
    bool Enabled;
    bool Compressed;
  } cases[] = {
      {1023, "text/html; charset=UTF-8", 200, true, false},
      {1024, "text/html; charset=UTF-8", 200, true, true},
      {1024, "text/plain", 200, true, true},
      {1024, "TEXT/CSS; charset=UTF-8", 200, true, true},
      {1024, "application/x-javascript; charset=UTF-8", 200, true, true},
      {1024, "application/json", 200, true, false},
      {1024, "image/png", 200, true, false},
      {1024, "application/x-javascriptx", 200, true, false},
      {1024, "texts/html", 200, true, false},
      {4096, "text/html; charset=UTF-8", 500, true, false},
      {4096, "text/html; charset=UTF-8", 404, true, false},
      {4096, "text/html; charset=UTF-8", 200, false, false},
  };
  // Text types and application/x-javascript compress; application/json, images and near misses
  // such as "texts/html" or "x-javascriptx" do not, so types are matched whole and not by prefix;
  // statuses other than 200 and a disabled setting also leave the body as it is.
  for (const auto& c : cases) {
    const std::string body = TextOfSize(c.Size);
    const web::THttpReply reply = Complete("gzip, deflate", body, c.ContentType, c.Status, c.Enabled);
    EXPECT_EQ(HeaderOf(reply, "Content-Encoding") == "gzip", c.Compressed)
        << c.Size << " " << c.ContentType << " " << c.Status << " " << c.Enabled;
    if (c.Compressed)
      EXPECT_EQ(Inflate(reply.Body(), kGzipOnly), body);
    else
      EXPECT_EQ(reply.Body(), body);
  }
}

TEST(ReplyCompression, NeverCompressesTwice) {
  web::THttpRequest request;
  request.Headers.emplace_back("Accept-Encoding", "gzip");
  web::THttpReply reply;
  reply.WriteString(TextOfSize(2000));
  CompressReplyIfWorthIt(request, reply, true, web::kMinimumCompressedBodyBytes);
  // The second call must leave the already compressed body byte for byte as it was.
  const std::string once = reply.Body();
  CompressReplyIfWorthIt(request, reply, true, web::kMinimumCompressedBodyBytes);
  EXPECT_EQ(reply.Body(), once);
}

TEST(ReplyCompression, ThreadsCompressIndependently) {
  std::vector<std::thread> threads;
  // Each thread counts into its own slot, so the threads share no counter.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        // t*50+i runs from 0 to 199, so every body has its own size, from 1024 to 20327 bytes, all
        // above the limit.
        const std::string body = TextOfSize(1024 + 97 * static_cast<std::size_t>(t * 50 + i));
        // Odd rounds ask for gzip and even rounds for deflate, so both wrappers are built at the
        // same time across threads.
        const web::THttpReply reply = Complete(i % 2 ? "gzip" : "deflate", body);
        if (Inflate(reply.Body(), i % 2 ? kGzipOnly : kZlibOnly) != body) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace vintrel::dispatch
