// vintrel-sql-cost: what one statement costs SQLite alone, the floor under a
// document that runs it: prepared, bound, stepped with every column read as
// text, and finalized, on the connection settings of the data layer. The
// parameter sets come on standard input, one per line, separated by tabs (a
// value that is a whole integer is bound as one); the loop runs through
// them in turn. Prints the median of ROUNDS rounds in microseconds per
// statement.
//   printf 'A01%%\t0\t10\n' | vintrel-sql-cost DATABASE "select*from product where p_tid like ? limit ?,?"
//   (environment: ROUNDS=5 ROUND_MS=500)
// It calls sqlite3 itself, not db/: the floor is measured without our layer.

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TParams = std::vector<std::string>;

std::vector<TParams> ReadParamSets() {
  std::vector<TParams> sets;
  std::string line;
  while (std::getline(std::cin, line)) {
    TParams params;
    std::size_t start = 0;
    while (true) {
      const std::size_t tab = line.find('\t', start);
      params.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    sets.push_back(std::move(params));
  }
  if (sets.empty()) sets.emplace_back();
  return sets;
}

void Bind(sqlite3_stmt* statement, const TParams& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string& value = params[i];
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    const int index = static_cast<int>(i) + 1;
    if (!value.empty() && error == std::errc() && end == value.data() + value.size()) {
      sqlite3_bind_int64(statement, index, number);
    } else {
      sqlite3_bind_text(statement, index, value.c_str(), -1, SQLITE_STATIC);
    }
  }
}

// One statement, start to end; returns the bytes read.
std::size_t RunOnce(sqlite3* db, const std::string& sql, const TParams& params) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
  Bind(statement, params);
  const int columns = sqlite3_column_count(statement);
  std::size_t bytes = 0;
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      if (sqlite3_column_text(statement, column) != nullptr) {
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      }
    }
  }
  sqlite3_finalize(statement);
  return bytes;
}

int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: vintrel-sql-cost DATABASE SQL  (parameter sets on standard input)\n";
    return 2;
  }
  sqlite3* db = nullptr;
  try {
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("cannot open ") + argv[1]);
    }
    // The data layer's page cache.
    sqlite3_exec(db, "PRAGMA cache_size = 10000", nullptr, nullptr, nullptr);
    const std::string sql = argv[2];
    const std::vector<TParams> sets = ReadParamSets();
    const int rounds = EnvInt("ROUNDS", 5);
    const auto roundTime = std::chrono::milliseconds(EnvInt("ROUND_MS", 500));
    std::size_t sink = 0;
    for (const TParams& params : sets) sink += RunOnce(db, sql, params);  // warm the cache
    std::vector<double> microseconds;
    for (int round = 0; round < rounds; ++round) {
      const auto start = std::chrono::steady_clock::now();
      std::size_t runs = 0;
      while (std::chrono::steady_clock::now() - start < roundTime) {
        sink += RunOnce(db, sql, sets[runs % sets.size()]);
        ++runs;
      }
      const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
      microseconds.push_back(spent.count() / static_cast<double>(runs));
    }
    std::sort(microseconds.begin(), microseconds.end());
    std::cout << microseconds[microseconds.size() / 2] << "\n";
    if (sink == 0) std::cerr << "vintrel-sql-cost: the statement read no bytes\n";
  } catch (const std::exception& error) {
    std::cerr << "vintrel-sql-cost: " << error.what() << "\n";
    sqlite3_close(db);
    return 1;
  }
  sqlite3_close(db);
  return 0;
}
