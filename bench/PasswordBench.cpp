// The cost of one sign-in check against a stored argon2id hash with the
// parameters the tools write (libsodium's interactive limits), next to the
// text comparison of a plain password. Memory: the peak resident size grows
// by the hash's memory once the first check has run.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <string>

#include "password/PasswordHash.h"

namespace {

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Taken before any benchmark runs: the benchmark library runs each function
// more than once, and the peak only grows.
const long kPeakAtStart = PeakResidentKiB();

void BM_VerifyInteractiveHash(benchmark::State& state) {
  const std::string hash = vintrel::password::HashPassword("correct horse");
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::password::VerifyPasswordHash("correct horse", hash));
  state.counters["peak_rss_growth_MiB"] = static_cast<double>(PeakResidentKiB() - kPeakAtStart) / 1024.0;
  const auto hashMemory = vintrel::password::InteractiveCost().memLimitBytes;
  state.counters["hash_memory_MiB"] = static_cast<double>(hashMemory) / 1048576.0;
}
BENCHMARK(BM_VerifyInteractiveHash)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ComparePlainText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vintrel::password::SecretsEqual("correct horse", "correct horse"));
}
BENCHMARK(BM_ComparePlainText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
