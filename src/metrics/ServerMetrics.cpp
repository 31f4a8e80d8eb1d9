/*
 * Keeps all server counts in one TCounterShards block, with single counters first and then
 * per-document runs of status classes, SQL error kinds and latency cells. The Count and Add
 * methods turn an event into a block index and add to it from any thread. Figures sums a part of
 * the block for the server's own use. Exposition reads every counter and calls the registered
 * sources for sessions, reply cache and database-file faults. It then adds the process figures and
 * serializes everything as Prometheus text through prometheus-cpp. A source that was never set
 * yields zeros.
 */
#include "metrics/ServerMetrics.h"

#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <algorithm>
#include <utility>

#include "metrics/ProcessFigures.h"

#ifndef VINTREL_VERSION
#error "VINTREL_VERSION must be defined by the build"
#endif

namespace vintrel::metrics {

namespace {

// The single counters, before the per-document runs.
enum : std::size_t {
  kBytesSent,
  kOpenConnections,
  kRequestsInFlight,
  kQueuedRequests,
  // CountRefused adds the TLimit value to kRefusedTooLarge, so these three must stay adjacent and
  // in TLimit's value order.
  kRefusedTooLarge,
  kRefusedTooSlow,
  kRefusedTooMany,
  kHistoryEntries,
  // CountUndo indexes from kUndosDone by TUndoOutcome, so done and refused must stay adjacent in
  // that enum's order.
  kUndosDone,
  kUndosRefused,
  // CountSignIn indexes from kSignInsOk by TSignInOutcome, so these three must stay adjacent in
  // that enum's order.
  kSignInsOk,
  kSignInsWrong,
  kSignInsBraked,
  kCrossSiteRefusals,
  // CountPoolTaskFailure indexes from kWorkerFailures by TPool, so both pool counters must stay
  // adjacent in that order.
  kWorkerFailures,
  kCostlyStepFailures,
  // The number of single counters, 16; the per-document runs start at this index.
  kSingleCounters
};

// Indexed by StatusClassOf; index 4 ("5xx") is also what Figures counts as server errors.
constexpr std::array<std::string_view, 5> kStatusClasses{"1xx", "2xx", "3xx", "4xx", "5xx"};
// One cell per TSqlError value, Locked and Other, which index the cells by their enum value.
constexpr std::size_t kSqlErrorKinds = 2;
constexpr std::size_t kLatencyCells = kLatencyBuckets + 1;  // the buckets and the sum

// A status of 404 gives 4, which is index 3 ("4xx"). Anything below 200, including 0 or a negative
// status, clamps to "1xx", and 600 or more clamps to "5xx".
std::size_t StatusClassOf(int status) noexcept {
  return static_cast<std::size_t>(std::clamp(status / 100, 1, 5) - 1);
}

// The catch-all name goes last, because Document relies on it being last.
std::vector<std::string> WithOther(std::vector<std::string> documents) {
  documents.emplace_back(TServerMetrics::kOtherDocument);
  return documents;
}

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// One family at a time, its samples added in order.
class TFamilyList {
 public:
  // Begins a new family; Sample and Histogram always append to the newest one, so Family must come
  // first.
  TFamilyList& Family(std::string name, std::string help, MetricType type) {
    families_.push_back({std::move(name), std::move(help), type, {}});
    return *this;
  }
  TFamilyList& Sample(double value, std::vector<ClientMetric::Label> labels = {}) {
    ClientMetric metric;
    metric.label = std::move(labels);
    // The value goes in the field that matches the family's type; any other type gets the untyped
    // field.
    switch (families_.back().type) {
      case MetricType::Counter: metric.counter.value = value; break;
      case MetricType::Gauge: metric.gauge.value = value; break;
      default: metric.untyped.value = value; break;
    }
    families_.back().metric.push_back(std::move(metric));
    return *this;
  }
  TFamilyList& Histogram(const std::array<std::uint64_t, kLatencyBuckets>& counts, double sum,
                         std::vector<ClientMetric::Label> labels) {
    ClientMetric metric;
    metric.label = std::move(labels);
    // Prometheus buckets are cumulative, so counts 2, 3, 0, ... become 2, 5, 5, ..., and the last
    // +Inf bucket equals the sample count.
    std::uint64_t cumulative = 0;
    for (std::size_t bucket = 0; bucket < kLatencyBuckets; ++bucket) {
      cumulative += counts[bucket];
      // Bounds are written in seconds, so 100 µs becomes 0.0001; the extra last bucket gets +Inf.
      const double bound = bucket < kLatencyBounds.size()
                               ? std::chrono::duration<double>(kLatencyBounds[bucket]).count()
                               : std::numeric_limits<double>::infinity();
      metric.histogram.bucket.push_back({cumulative, bound});
    }
    metric.histogram.sample_count = cumulative;
    metric.histogram.sample_sum = sum;
    families_.back().metric.push_back(std::move(metric));
    return *this;
  }
  const std::vector<MetricFamily>& Families() const { return families_; }

 private:
  std::vector<MetricFamily> families_;
};

void AddProcessFamilies(TFamilyList& list) {
  // Read afresh at each exposition, so these figures are current at scrape time.
  const TProcessFigures process = ReadProcessFigures();
  list.Family("process_cpu_seconds_total", "User and system CPU time spent, in seconds.", MetricType::Counter)
      .Sample(process.CpuSeconds);
  list.Family("process_start_time_seconds", "Start time of the process since the Unix epoch, in seconds.",
              MetricType::Gauge)
      .Sample(process.StartTimeSeconds);
  list.Family("process_resident_memory_bytes", "Resident memory size, in bytes.", MetricType::Gauge)
      .Sample(process.ResidentBytes);
  list.Family("process_virtual_memory_bytes", "Virtual memory size, in bytes.", MetricType::Gauge)
      .Sample(process.VirtualBytes);
  list.Family("process_open_fds", "Open file descriptors.", MetricType::Gauge)
      .Sample(static_cast<double>(process.OpenDescriptors));
  list.Family("process_max_fds", "The limit of open file descriptors.", MetricType::Gauge)
      .Sample(static_cast<double>(process.MaxDescriptors));
  list.Family("process_threads", "Threads of the process.", MetricType::Gauge)
      .Sample(static_cast<double>(process.Threads));
}

}  // namespace

// With documents a and b, the catch-all makes 3 documents. requestsBase_ is then 16,
// sqlErrorsBase_ is 16 + 3×5 = 31 and latencyBase_ is 31 + 3×2 = 37. The block holds 37 + 3×18 =
// 91 counters, since each document has 17 buckets and a sum.
TServerMetrics::TServerMetrics(std::vector<std::string> documents, std::string version)
    : documents_(WithOther(std::move(documents))),
      version_(std::move(version)),
      requestsBase_(kSingleCounters),
      sqlErrorsBase_(requestsBase_ + documents_.size() * kStatusClasses.size()),
      latencyBase_(sqlErrorsBase_ + documents_.size() * kSqlErrorKinds),
      counters_(latencyBase_ + documents_.size() * kLatencyCells) {}

std::size_t TServerMetrics::Document(std::string_view name) const noexcept {
  // The search stops short of the last element, so an unknown name, or the catch-all's own name,
  // gives the catch-all's index (size − 1).
  const auto found = std::find(documents_.begin(), documents_.end() - 1, name);
  return static_cast<std::size_t>(found - documents_.begin());
}

void TServerMetrics::CountRequest(std::size_t document, int status, std::chrono::nanoseconds duration) noexcept {
  // In the layout above, document 2 with status 503 counts at 16 + 2×5 + 4 = 30.
  counters_.Add(requestsBase_ + document * kStatusClasses.size() + StatusClassOf(status));
  const std::size_t latency = latencyBase_ + document * kLatencyCells;
  // The duration adds 1 to one of the document's 17 bucket cells.
  counters_.Add(latency + LatencyBucketOf(duration));
  // The cell after the buckets sums nanoseconds for the histogram's sum, and a negative duration
  // adds 0.
  counters_.Add(latency + kLatencyBuckets, std::max<std::int64_t>(duration.count(), 0));
}

void TServerMetrics::CountSqlError(std::size_t document, TSqlError error) noexcept {
  // The TSqlError value picks one of the document's 2 cells.
  counters_.Add(sqlErrorsBase_ + document * kSqlErrorKinds + static_cast<std::size_t>(error));
}

void TServerMetrics::CountBytesSent(std::uint64_t bytes) noexcept {
  counters_.Add(kBytesSent, static_cast<std::int64_t>(bytes));
}
// Sum returns the wrapped total as signed, and the cast gives back the unsigned count.
std::uint64_t TServerMetrics::BytesSent() const noexcept { return static_cast<std::uint64_t>(Sum(kBytesSent)); }

// The build must define VINTREL_VERSION, which the #error check at the top enforces.
std::string TServerMetrics::BuildVersion() { return VINTREL_VERSION; }

// The change may be negative, as for a closed connection; shard sums wrap back into range.
void TServerMetrics::AddOpenConnections(int change) noexcept { counters_.Add(kOpenConnections, change); }
void TServerMetrics::AddRequestsInFlight(int change) noexcept { counters_.Add(kRequestsInFlight, change); }
void TServerMetrics::CountQueuedRequest() noexcept { counters_.Add(kQueuedRequests); }
void TServerMetrics::CountRefused(TLimit limit) noexcept {
  counters_.Add(kRefusedTooLarge + static_cast<std::size_t>(limit));
}
void TServerMetrics::CountHistoryEntry() noexcept { counters_.Add(kHistoryEntries); }
void TServerMetrics::CountUndo(TUndoOutcome outcome) noexcept {
  counters_.Add(kUndosDone + static_cast<std::size_t>(outcome));
}
void TServerMetrics::CountSignIn(TSignInOutcome outcome) noexcept {
  counters_.Add(kSignInsOk + static_cast<std::size_t>(outcome));
}
void TServerMetrics::CountCrossSiteRefusal() noexcept { counters_.Add(kCrossSiteRefusals); }
void TServerMetrics::CountPoolTaskFailure(TPool pool) noexcept {
  counters_.Add(kWorkerFailures + static_cast<std::size_t>(pool));
}

// Stored and called at each Figures or Exposition call; an empty function means zeros.
void TServerMetrics::SetSessionCounts(std::function<TSessionCounts()> source) { sessionCounts_ = std::move(source); }

void TServerMetrics::SetReplyCacheCounts(std::function<TReplyCacheCounts()> source) {
  replyCacheCounts_ = std::move(source);
}

void TServerMetrics::SetDatabaseFileFaults(std::function<std::uint64_t()> source) {
  databaseFileFaults_ = std::move(source);
}

// Totals over all documents: every status class adds to Requests, only 5xx adds to ServerErrors,
// and latency buckets are added cell by cell across documents. Sessions stays default when no
// source is set.
TFigures TServerMetrics::Figures() const {
  TFigures figures;
  for (std::size_t document = 0; document < documents_.size(); ++document) {
    for (std::size_t statusClass = 0; statusClass < kStatusClasses.size(); ++statusClass) {
      const auto count = static_cast<std::uint64_t>(Sum(requestsBase_ + document * kStatusClasses.size() + statusClass));
      figures.Requests += count;
      if (statusClass == 4) figures.ServerErrors += count;
    }
    for (std::size_t bucket = 0; bucket < kLatencyBuckets; ++bucket) {
      figures.Latency[bucket] += static_cast<std::uint64_t>(Sum(latencyBase_ + document * kLatencyCells + bucket));
    }
  }
  if (sessionCounts_) figures.Sessions = sessionCounts_();
  return figures;
}

std::string TServerMetrics::Exposition() const {
  // Sums a counter over all shards as a double for a sample.
  const auto value = [this](std::size_t counter) { return static_cast<double>(Sum(counter)); };
  using Labels = std::vector<ClientMetric::Label>;
  TFamilyList list;

  // A constant 1 whose label carries the version string given to the constructor.
  list.Family("vintrel_build_info", "The running build; always 1.", MetricType::Gauge)
      .Sample(1, {{"version", version_}});

  list.Family("vintrel_http_requests_total", "Requests answered, by document and status class.",
              MetricType::Counter);
  // One sample per document and status class, so 3 documents give 15 samples, including zero
  // counts.
  for (std::size_t document = 0; document < documents_.size(); ++document) {
    for (std::size_t statusClass = 0; statusClass < kStatusClasses.size(); ++statusClass) {
      list.Sample(value(requestsBase_ + document * kStatusClasses.size() + statusClass),
                  {{"document", documents_[document]}, {"status_class", std::string(kStatusClasses[statusClass])}});
    }
  }
  list.Family("vintrel_http_request_duration_seconds",
              "Time from a request read in full to its reply handed to the connection, by document.",
              MetricType::Histogram);
  for (std::size_t document = 0; document < documents_.size(); ++document) {
    std::array<std::uint64_t, kLatencyBuckets> counts{};
    const std::size_t base = latencyBase_ + document * kLatencyCells;
    for (std::size_t bucket = 0; bucket < kLatencyBuckets; ++bucket) {
      counts[bucket] = static_cast<std::uint64_t>(Sum(base + bucket));
    }
    // The sum cell holds nanoseconds, and dividing by 1e9 gives the seconds the histogram's bounds
    // use.
    list.Histogram(counts, value(base + kLatencyBuckets) / 1e9, {{"document", documents_[document]}});
  }
  list.Family("vintrel_http_sent_bytes_total", "Bytes of replies sent, heads and bodies.", MetricType::Counter)
      .Sample(value(kBytesSent));
  list.Family("vintrel_http_connections_open", "Client connections open.", MetricType::Gauge)
      .Sample(value(kOpenConnections));
  list.Family("vintrel_http_requests_in_flight", "Requests read and not yet answered in full.", MetricType::Gauge)
      .Sample(value(kRequestsInFlight));
  list.Family("vintrel_http_requests_queued_total", "Requests that waited for their session, busy with another.",
              MetricType::Counter)
      .Sample(value(kQueuedRequests));
  list.Family("vintrel_http_requests_refused_total", "Requests refused at a limit, by limit.", MetricType::Counter)
      .Sample(value(kRefusedTooLarge), {{"limit", "too_large"}})
      .Sample(value(kRefusedTooSlow), {{"limit", "too_slow"}})
      .Sample(value(kRefusedTooMany), {{"limit", "too_many"}});

  // Calls the session source once, so all three session samples come from one reading.
  const TSessionCounts sessions = sessionCounts_ ? sessionCounts_() : TSessionCounts{};
  list.Family("vintrel_sessions", "Live sessions, by state.", MetricType::Gauge)
      .Sample(static_cast<double>(sessions.New), {{"state", "new"}})
      .Sample(static_cast<double>(sessions.Established), {{"state", "established"}});
  list.Family("vintrel_sessions_timed_out_total", "Sessions ended by the timeout thread.", MetricType::Counter)
      .Sample(static_cast<double>(sessions.TimedOut));

  // Calls the reply-cache source once, so its five figures come from one reading.
  const TReplyCacheCounts kept = replyCacheCounts_ ? replyCacheCounts_() : TReplyCacheCounts{};
  list.Family("vintrel_reply_cache_hits_total", "Read replies served from the replies kept.", MetricType::Counter)
      .Sample(static_cast<double>(kept.Hits));
  list.Family("vintrel_reply_cache_misses_total", "Read replies looked for among the kept ones and built.",
              MetricType::Counter)
      .Sample(static_cast<double>(kept.Misses));
  list.Family("vintrel_reply_cache_emptyings_total", "Times the kept replies went because the database file changed.",
              MetricType::Counter)
      .Sample(static_cast<double>(kept.Emptyings));
  list.Family("vintrel_reply_cache_entries", "Read replies kept.", MetricType::Gauge)
      .Sample(static_cast<double>(kept.Entries));
  list.Family("vintrel_reply_cache_bytes", "Bytes the kept replies count against their budget.", MetricType::Gauge)
      .Sample(static_cast<double>(kept.Bytes));

  // The fault count comes from its registered source, or 0 when none is set.
  list.Family("vintrel_database_file_faults_total",
              "Reads that found the database file cut short under the memory maps (read as zeros).",
              MetricType::Counter)
      .Sample(static_cast<double>(databaseFileFaults_ ? databaseFileFaults_() : 0));

  list.Family("vintrel_database_locked_total", "Requests answered \"database is locked\", by document.",
              MetricType::Counter);
  for (std::size_t document = 0; document < documents_.size(); ++document) {
    // Each document's Locked cell.
    list.Sample(value(sqlErrorsBase_ + document * kSqlErrorKinds + static_cast<std::size_t>(TSqlError::Locked)),
                Labels{{"document", documents_[document]}});
  }
  list.Family("vintrel_sql_errors_total", "Other SQL errors that ended a request, by document.", MetricType::Counter);
  for (std::size_t document = 0; document < documents_.size(); ++document) {
    // Each document's Other cell.
    list.Sample(value(sqlErrorsBase_ + document * kSqlErrorKinds + static_cast<std::size_t>(TSqlError::Other)),
                Labels{{"document", documents_[document]}});
  }
  list.Family("vintrel_history_entries_total", "Changes written to the history.", MetricType::Counter)
      .Sample(value(kHistoryEntries));
  list.Family("vintrel_history_undos_total", "Undos asked for, by outcome.", MetricType::Counter)
      .Sample(value(kUndosDone), {{"outcome", "done"}})
      .Sample(value(kUndosRefused), {{"outcome", "refused"}});
  list.Family("vintrel_sign_ins_total", "Sign-in attempts, by outcome.", MetricType::Counter)
      .Sample(value(kSignInsOk), {{"outcome", "ok"}})
      .Sample(value(kSignInsWrong), {{"outcome", "wrong"}})
      .Sample(value(kSignInsBraked), {{"outcome", "braked"}});
  list.Family("vintrel_cross_site_refusals_total", "Changes refused as cross-site requests.", MetricType::Counter)
      .Sample(value(kCrossSiteRefusals));
  list.Family("vintrel_pool_task_failures_total", "Worker-pool tasks that ended with an error, by pool.",
              MetricType::Counter)
      .Sample(value(kWorkerFailures), {{"pool", "worker"}})
      .Sample(value(kCostlyStepFailures), {{"pool", "costly_step"}});

  // Process families go last, after every vintrel family.
  AddProcessFamilies(list);
  // Serializes the families in the order they were built.
  return prometheus::TextSerializer().Serialize(list.Families());
}

}  // namespace vintrel::metrics
