// The cost of a request's query fields when the body names a charset that
// needs an iconv converter (gbk) against one decoded without (utf-8): 1 MB
// of "&" (a million empty fields), and 1 MB of short fields. Measured for the
// decoding alone and for the whole request in a session through the
// socket-free exchange (POST "/", answered with the web root's index page).

#include <benchmark/benchmark.h>

#include <string>

#include "dispatch/request/QueryFieldsParser.h"
#include "http/HttpTestClient.h"
#include "http/TestServer.h"

namespace {

constexpr std::size_t kBodyBytes = 1024 * 1024;

std::string Repeated(const std::string& piece) {
  std::string body;
  while (body.size() + piece.size() <= kBodyBytes) body += piece;
  return body;
}

std::string ContentType(const char* charset) {
  return std::string("application/x-www-form-urlencoded; charset=") + charset;
}

void BM_DecodeFields(benchmark::State& state, const char* charset, const std::string& body) {
  const std::string contentType = ContentType(charset);
  for (auto _ : state) {
    vintrel::web::TQueryFields fields;
    vintrel::dispatch::ParseQueryFields("", body, contentType, fields);
    benchmark::DoNotOptimize(fields.Count());
  }
}

void BM_WholeRequest(benchmark::State& state, const char* charset, const std::string& body) {
  vintrel::testing::TTestServer server;
  server.WriteWebFile("index.html", "<html>index</html>");
  vintrel::testing::THttpTestClient browser = server.Client();
  browser.StartSession();
  const std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", ContentType(charset)}};
  for (auto _ : state) {
    const auto reply = browser.Request("POST", "/", headers, body);
    if (reply.Status != 200) state.SkipWithError(("status " + std::to_string(reply.Status)).c_str());
  }
}

const std::string kAmpersands = Repeated("&");
const std::string kShortFields = Repeated("n=%D6%D0&");

BENCHMARK_CAPTURE(BM_DecodeFields, ampersands_utf8, "utf-8", kAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFields, ampersands_gbk, "gbk", kAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFields, short_fields_utf8, "utf-8", kShortFields)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeFields, short_fields_gbk, "gbk", kShortFields)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRequest, ampersands_utf8, "utf-8", kAmpersands)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WholeRequest, ampersands_gbk, "gbk", kAmpersands)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
