// The grid page query through ProductRowsToJson next to the bare sqlite3
// loop of the same statement (every column read as text), on a 100k-row
// product table made by the demo-database maker's code. Prints figures only.
//
// Arguments of each case: page size, offset.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "DemoDatabase.h"
#include "handlers/MyGridData.h"
#include "session/UserSessionUnit.h"
#include "web/Application.h"
#include "web/SessionBinding.h"

namespace {

constexpr long kProductCount = 100'000;
constexpr char kClause[] = "p_tid like ? limit ?,?";
constexpr char kPrefix[] = "A%";  // every demo type id begins with "A"

// The benchmark's database file, made once per process and removed at exit.
class TBenchDatabase {
 public:
  TBenchDatabase() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vintrel-gridbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    path_ = (folder_ / "Mydata.db3").string();
    std::ofstream(path_).close();  // the maker fills an existing empty file
    vintrel::demo::WriteDemoDatabase(path_, "admin", "bench-password", kProductCount);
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
  const std::int64_t rows = state.range(0);
  const std::int64_t offset = state.range(1);
  vintrel::web::TIWApplication app("bench");
  auto data = std::make_unique<vintrel::session::TIWUserSession>(nullptr, &app);
  for (auto& line : data->sqlcon.Params())
    if (line.rfind("Database=", 0) == 0) line = "Database=" + TBenchDatabase::Instance().Path();
  app.SetData(std::move(data));
  const vintrel::web::TSessionBinding binding(&app);
  const vintrel::db::TFDParams params = {std::string(kPrefix), offset, rows};

  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = vintrel::handlers::ProductRowsToJson(kClause, params);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_BareSqlite(benchmark::State& state) {
  const std::int64_t rows = state.range(0);
  const std::int64_t offset = state.range(1);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(TBenchDatabase::Instance().Path().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    state.SkipWithError("cannot open the database");
    sqlite3_close(db);
    return;
  }
  // The same settings as the data layer's connection.
  sqlite3_exec(db, "PRAGMA cache_size = 10000", nullptr, nullptr, nullptr);
  const std::string sql = std::string("select*from product where ") + kClause;

  std::size_t bytes = 0;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, kPrefix, -1, SQLITE_STATIC);
    sqlite3_bind_int64(statement, 2, offset);
    sqlite3_bind_int64(statement, 3, rows);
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

void PageArguments(benchmark::internal::Benchmark* benchmark) {
  for (const std::int64_t offset : {0, 50'000})
    for (const std::int64_t rows : {10, 100}) benchmark->Args({rows, offset});
}

BENCHMARK(BM_ProductRowsToJson)->Apply(PageArguments);
BENCHMARK(BM_BareSqlite)->Apply(PageArguments);

}  // namespace

BENCHMARK_MAIN();
