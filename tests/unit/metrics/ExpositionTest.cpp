/*
 * Tests the text TServerMetrics::Exposition writes in the Prometheus text format: a # TYPE line
 * per family, then one sample line per label set. Documents are fixed at construction; Document
 * maps a name to its slot, and any other name to the slot labelled "other", which is how unlisted
 * paths stay out of the output.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "metrics/ServerMetrics.h"

namespace vintrel::metrics {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::Not;

// Only a whole line counts, so one sample cannot match as the prefix of a longer one.
bool HasLine(const std::string& text, const std::string& line) {
  std::istringstream in(text);
  for (std::string each; std::getline(in, each);) {
    if (each == line) return true;
  }
  return false;
}

TEST(Exposition, ShowsEachFamilyWithItsTypeLabelsAndCounts) {
  TServerMetrics metrics({"GridData.php", "Login.php"}, "1.2.3");
  const std::size_t grid = metrics.Document("GridData.php");
  // 200 and 204 both count under 2xx, giving 2; 80 µs, 3 ms and 20 s fill le 0.0001 with 1, le
  // 0.005 with 2, le 10 with 2 and +Inf with 3, and sum to 20.00308 seconds.
  metrics.CountRequest(grid, 200, microseconds{80});
  metrics.CountRequest(grid, 204, milliseconds{3});
  metrics.CountRequest(grid, 500, std::chrono::seconds{20});
  metrics.CountRequest(metrics.Document("/etc/passwd"), 404, microseconds{50});
  // A locked database counts in its own family, so vintrel_sql_errors_total stays 0.
  metrics.CountSqlError(grid, TSqlError::Locked);
  metrics.CountSignIn(TSignInOutcome::Braked);
  metrics.CountRefused(TLimit::TooSlow);
  // The gauge takes signed steps: +1, +1, -1 leaves one open connection.
  metrics.AddOpenConnections(1);
  metrics.AddOpenConnections(1);
  metrics.AddOpenConnections(-1);
  metrics.CountBytesSent(1500);
  // The three figures come out as sessions new, established and the timed-out total.
  metrics.SetSessionCounts([] { return TSessionCounts{3, 2, 7}; });
  const std::string text = metrics.Exposition();

  const char* lines[] = {
      "# TYPE vintrel_build_info gauge",
      "vintrel_build_info{version=\"1.2.3\"} 1",
      "# TYPE vintrel_http_requests_total counter",
      "vintrel_http_requests_total{document=\"GridData.php\",status_class=\"2xx\"} 2",
      "vintrel_http_requests_total{document=\"GridData.php\",status_class=\"5xx\"} 1",
      "vintrel_http_requests_total{document=\"Login.php\",status_class=\"2xx\"} 0",
      // A name outside the list is counted as "other", never as itself.
      "vintrel_http_requests_total{document=\"other\",status_class=\"4xx\"} 1",
      "# TYPE vintrel_http_request_duration_seconds histogram",
      "vintrel_http_request_duration_seconds_bucket{document=\"GridData.php\",le=\"0.0001\"} 1",
      "vintrel_http_request_duration_seconds_bucket{document=\"GridData.php\",le=\"0.0025\"} 1",
      "vintrel_http_request_duration_seconds_bucket{document=\"GridData.php\",le=\"0.005\"} 2",
      "vintrel_http_request_duration_seconds_bucket{document=\"GridData.php\",le=\"10\"} 2",
      "vintrel_http_request_duration_seconds_bucket{document=\"GridData.php\",le=\"+Inf\"} 3",
      "vintrel_http_request_duration_seconds_count{document=\"GridData.php\"} 3",
      "vintrel_http_request_duration_seconds_sum{document=\"GridData.php\"} 20.00308",
      "vintrel_database_locked_total{document=\"GridData.php\"} 1",
      "vintrel_sql_errors_total{document=\"GridData.php\"} 0",
      "vintrel_sign_ins_total{outcome=\"braked\"} 1",
      "vintrel_http_requests_refused_total{limit=\"too_slow\"} 1",
      "vintrel_http_connections_open 1",
      "vintrel_http_sent_bytes_total 1500",
      "vintrel_sessions{state=\"new\"} 3",
      "vintrel_sessions{state=\"established\"} 2",
      "vintrel_sessions_timed_out_total 7",
      "# TYPE process_cpu_seconds_total counter",
      "# TYPE process_resident_memory_bytes gauge",
  };
  for (const char* line : lines) EXPECT_TRUE(HasLine(text, line)) << "missing: " << line << "\n" << text;
  // The unlisted path must not appear anywhere, not only not as a label.
  EXPECT_THAT(text, Not(HasSubstr("passwd")));
}

TEST(Exposition, EscapesLabelValues) {
  TServerMetrics metrics({"a\"b\\c\nd"}, "1.0 \"beta\"");
  const std::string text = metrics.Exposition();
  EXPECT_TRUE(HasLine(text, R"(vintrel_build_info{version="1.0 \"beta\""} 1)")) << text;
  EXPECT_TRUE(HasLine(text, R"(vintrel_http_requests_total{document="a\"b\\c\nd",status_class="2xx"} 0)")) << text;
}

}  // namespace
}  // namespace vintrel::metrics
