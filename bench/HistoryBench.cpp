// The update workload with and without the change history: one product
// update through ApplyProductChange as today's autocommit statement, and the
// same update as the grid document now runs it, inside a recorded change
// whose entry commits with it (the history file attached, two files and a
// super-journal per commit). Both on the benchmarks' catalogue of 100,000
// products; every commit is durable (synchronous = full), so the figures
// depend on the disk of the temporary folder. Prints figures only.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "BenchCatalog.h"
#include "handlers/MyGridData.h"
#include "history/ChangeRecorder.h"
#include "session/UserSessionUnit.h"
#include "web/Application.h"
#include "web/SessionBinding.h"

namespace {

constexpr long kProductCount = 100'000;

// A fresh folder with the catalogue for each case, so that the second case
// does not start with the first one's history file.
class TBenchFolder {
 public:
  TBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-historybench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = (folder_ / "Mydata.db3").string();
    std::ofstream(path_).close();
    vintrel::bench::WriteBenchProducts(path_, kProductCount);
  }
  ~TBenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

// Updates products P000000, P000001, ... in turn, alternating their name,
// so every update changes its row.
void RunUpdates(benchmark::State& state, bool recorded) {
  TBenchFolder folder;
  vintrel::web::TIWApplication app("bench");
  auto data = std::make_unique<vintrel::session::TIWUserSession>(nullptr, &app);
  for (auto& line : data->sqlcon.Params())
    if (line.rfind("Database=", 0) == 0) line = "Database=" + folder.Path();
  auto& session = *data;
  app.SetData(std::move(data));
  const vintrel::web::TSessionBinding binding(&app);
  session.login_user = "bench";

  long i = 0;
  for (auto _ : state) {
    char code[16];
    std::snprintf(code, sizeof code, "P%06ld", (i % 1000) * 97 % kProductCount);
    const std::string rowData = std::string(code) + ",A01010101,Bench " + std::to_string(i) + ",box,pc,1.5,3";
    if (recorded) {
      vintrel::history::TRecordedChange change(session.history,
                                               {"bench", "127.0.0.1", "GridData.php", "update", "product", {}});
      vintrel::handlers::ApplyProductChange("update", code, rowData);
      change.Commit();
    } else {
      vintrel::handlers::ApplyProductChange("update", code, rowData);
    }
    ++i;
  }
  state.counters["changes/s"] = benchmark::Counter(static_cast<double>(i), benchmark::Counter::kIsRate);
}

void BM_UpdateWithoutHistory(benchmark::State& state) { RunUpdates(state, false); }
void BM_UpdateWithHistory(benchmark::State& state) { RunUpdates(state, true); }

// Interleaved, so both see the same moments of a shared disk.
BENCHMARK(BM_UpdateWithoutHistory)->MinTime(3)->UseRealTime();
BENCHMARK(BM_UpdateWithHistory)->MinTime(3)->UseRealTime();
BENCHMARK(BM_UpdateWithoutHistory)->MinTime(3)->UseRealTime();
BENCHMARK(BM_UpdateWithHistory)->MinTime(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
