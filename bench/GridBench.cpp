// The grid page query through ProductRowsToJson next to the bare sqlite3
// loop of the same statement (prepared, bound, stepped with every column
// read as text, finalized), on the benchmarks' catalogue of 100,000
// products with case-insensitive indexes on p_tid and codeID. Prints
// figures only. The bare loop calls sqlite3 itself, not db/: it is the
// measure of what our layer adds.
//
// Arguments of each case: query (0 type id, 1 code and name), page size, offset.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchCatalog.h"
#include "handlers/MyGridData.h"
#include "session/UserSessionUnit.h"
#include "web/Application.h"
#include "web/SessionBinding.h"

namespace {

constexpr long kProductCount = 100'000;
// The two page queries with their prefixes: about 10,000 products of one
// top-level type; the products whose code begins with "P01" and name with "Ap".
struct TPageQuery {
  const char* clause;
  std::vector<std::string> patterns;
};
const TPageQuery kQueries[] = {
    {"p_tid like ? limit ?,?", {"A01%"}},
    {"codeID like ? and p_name like ? limit ?,?", {"P01%", "Ap%"}},
};

vintrel::db::TFDParams PageParams(const TPageQuery& query, std::int64_t offset, std::int64_t rows) {
  vintrel::db::TFDParams params;
  params.reserve(query.patterns.size() + 2);
  for (const std::string& pattern : query.patterns) params.emplace_back(std::in_place_type<std::string>, pattern);
  params.emplace_back(std::in_place_type<std::int64_t>, offset);
  params.emplace_back(std::in_place_type<std::int64_t>, rows);
  return params;
}

// The benchmark's database file, made once per process and removed at exit.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-gridbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = (folder_ / "Mydata.db3").string();
    std::ofstream(path_).close();  // the catalogue is written into an existing file
    vintrel::bench::WriteBenchProducts(path_, kProductCount);
  }
  ~TBenchDatabase() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& Path() const { return path_; }

  static TBenchDatabase& Instance() {
    static TBenchDatabase database;
    return database;
  }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

void BM_ProductRowsToJson(benchmark::State& state) {
  const TPageQuery& query = kQueries[state.range(0)];
  const std::int64_t rows = state.range(1);
  const std::int64_t offset = state.range(2);
  vintrel::web::TIWApplication app("bench");
  auto data = std::make_unique<vintrel::session::TIWUserSession>(nullptr, &app);
  for (auto& line : data->sqlcon.Params())
    if (line.rfind("Database=", 0) == 0) line = "Database=" + TBenchDatabase::Instance().Path();
  app.SetData(std::move(data));
  const vintrel::web::TSessionBinding binding(&app);
  const vintrel::db::TFDParams params = PageParams(query, offset, rows);

  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = vintrel::handlers::ProductRowsToJson(query.clause, params);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_BareSqlite(benchmark::State& state) {
  const TPageQuery& query = kQueries[state.range(0)];
  const std::int64_t rows = state.range(1);
  const std::int64_t offset = state.range(2);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(TBenchDatabase::Instance().Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  // The same settings as the data layer's connection.
  sqlite3_exec(db, "PRAGMA cache_size = 10000", nullptr, nullptr, nullptr);
  const std::string sql = std::string("select*from product where ") + query.clause;
  const int patterns = static_cast<int>(query.patterns.size());

  std::size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    for (int i = 0; i < patterns; ++i)
      sqlite3_bind_text(statement, i + 1, query.patterns[static_cast<std::size_t>(i)].c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, patterns + 1, offset);
    sqlite3_bind_int64(statement, patterns + 2, rows);
    const int columns = sqlite3_column_count(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int column = 0; column < columns; ++column) {
        const unsigned char* text = sqlite3_column_text(statement, column);
        benchmark::DoNotOptimize(text);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["rows"] = static_cast<double>(rows);
}

// Pages 1 and 100 of 10 and of 100 rows by type id; pages 1 and 5 by code and name.
void PageArguments(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t rows : {10, 100})
    for (const std::int64_t page : {1, 100}) benchmark->Args({0, rows, (page - 1) * rows});
  for (const std::int64_t page : {1, 5}) benchmark->Args({1, 10, (page - 1) * 10});
}

BENCHMARK(BM_ProductRowsToJson)->Apply(PageArguments);
BENCHMARK(BM_BareSqlite)->Apply(PageArguments);

}  // namespace

BENCHMARK_MAIN();
