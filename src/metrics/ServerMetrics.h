#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/CounterShards.h"
#include "metrics/LatencyBuckets.h"

namespace vintrel::metrics {

// The media type of the exposition text (Prometheus' text format 0.0.4).
inline constexpr std::string_view kExpositionContentType = "text/plain; version=0.0.4; charset=utf-8";

// The limits whose refusals are counted, one label value each.
enum class TLimit { TooLarge, TooSlow, TooMany };
enum class TSqlError { Locked, Other };
enum class TSignInOutcome { Ok, Wrong, Braked };
enum class TUndoOutcome { Done, Refused };
enum class TPool { Worker, CostlyStep };

// Read from the session store at each scrape.
struct TSessionCounts {
  std::int64_t New = 0;          // not yet past the start exchange
  std::int64_t Established = 0;
  std::uint64_t TimedOut = 0;    // ended by the timeout thread, since the start
};

// The replies kept while the database is unchanged, read at each scrape.
struct TReplyCacheCounts {
  std::uint64_t Hits = 0;
  std::uint64_t Misses = 0;
  std::uint64_t Emptyings = 0;  // emptied because the database file changed
  std::uint64_t Entries = 0;
  std::uint64_t Bytes = 0;
};

// The few figures the server window shows, summed over documents; the
// window takes two and shows what happened in between.
struct TFigures {
  std::uint64_t Requests = 0;
  std::uint64_t ServerErrors = 0;  // answered 5xx
  std::array<std::uint64_t, kLatencyBuckets> Latency{};
  TSessionCounts Sessions;
};

// What the server counts about itself, and its exposition for Prometheus.
// Requests are counted by document: the names given at construction (the
// route table's documents and the kinds of request without one), and
// "other" for any name not listed, so a label value never comes from a
// client. The Count* calls are made on the request path: each is a relaxed
// atomic add on the calling thread's own shard (TCounterShards), no lock.
// Thread safety: everything from any thread, except SetSessionCounts,
// SetReplyCacheCounts and SetDatabaseFileFaults, which are called once
// before the server starts.
class TServerMetrics {
 public:
  static constexpr std::string_view kOtherDocument = "other";

  // `version` is the build's (the project's version) unless given.
  explicit TServerMetrics(std::vector<std::string> documents, std::string version = BuildVersion());

  static std::string BuildVersion();

  // The index of the document named, for the calls below.
  std::size_t Document(std::string_view name) const noexcept;
  const std::vector<std::string>& Documents() const noexcept { return documents_; }

  void CountRequest(std::size_t document, int status, std::chrono::nanoseconds duration) noexcept;
  void CountSqlError(std::size_t document, TSqlError error) noexcept;
  void CountBytesSent(std::uint64_t bytes) noexcept;
  std::uint64_t BytesSent() const noexcept;
  // Gauges: +1 when one opens or starts, -1 when it ends.
  void AddOpenConnections(int change) noexcept;
  void AddRequestsInFlight(int change) noexcept;
  void CountQueuedRequest() noexcept;
  void CountRefused(TLimit limit) noexcept;
  void CountHistoryEntry() noexcept;
  void CountUndo(TUndoOutcome outcome) noexcept;
  void CountSignIn(TSignInOutcome outcome) noexcept;
  void CountCrossSiteRefusal() noexcept;
  void CountPoolTaskFailure(TPool pool) noexcept;

  // Where the live sessions are counted, read at each scrape.
  void SetSessionCounts(std::function<TSessionCounts()> source);
  // Where the kept replies are counted, read at each scrape; called once
  // before the server starts (never: all zero).
  void SetReplyCacheCounts(std::function<TReplyCacheCounts()> source);
  // Where the reads that found the database file cut short under the
  // connections' memory maps are counted, read at each scrape; called once
  // before the server starts (never: zero).
  void SetDatabaseFileFaults(std::function<std::uint64_t()> source);

  TFigures Figures() const;
  // Every family in the text format, the process's own included.
  std::string Exposition() const;

 private:
  std::int64_t Sum(std::size_t counter) const noexcept { return counters_.Sum(counter); }

  const std::vector<std::string> documents_;
  const std::string version_;
  std::function<TSessionCounts()> sessionCounts_;
  std::function<TReplyCacheCounts()> replyCacheCounts_;
  std::function<std::uint64_t()> databaseFileFaults_;

  // Where each counter sits in counters_: single ones first, then one run
  // per document for requests (by status class), SQL errors (by kind) and
  // latency (buckets, then the sum of nanoseconds).
  const std::size_t requestsBase_;
  const std::size_t sqlErrorsBase_;
  const std::size_t latencyBase_;
  TCounterShards counters_;
};

}  // namespace vintrel::metrics
