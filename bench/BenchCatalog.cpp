#include "BenchCatalog.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <functional>

#include "sqlitefile/SqliteFile.h"

namespace vintrel::bench {

namespace {

using namespace vintrel::tools;

constexpr const char* kNames[] = {"Apple", "Apricot", "Banana", "Cherry", "Grape",  "Lemon", "Mango",
                                  "Olive", "Peach",   "Plum",   "苹果",   "香蕉",   "樱桃",  "葡萄",
                                  "柠檬",  "芒果",    "橄榄",   "桃子",   "李子",   "梨"};
constexpr const char* kUnits[] = {"box", "kg", "箱", "袋"};

// One transaction per table, so a file holds the old table or the new one.
void InTransaction(sqlite3* db, const std::function<void()>& work) {
  Exec(db, "begin immediate");
  try {
    work();
    Exec(db, "commit");
  } catch (...) {
    sqlite3_exec(db, "rollback", nullptr, nullptr, nullptr);
    throw;
  }
}

std::string TwoDigits(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", n);
  return text;
}

}  // namespace

void WriteBenchProducts(const std::string& path, long count) {
  TDb db = OpenDatabase(path, SQLITE_OPEN_READWRITE);
  InTransaction(db.get(), [&] {
    Exec(db.get(),
         "drop table if exists product;"
         "create table product(codeID text not null, p_tid text not null, p_name text not null,"
         " pack text, unit text, price real, stock integer);");
    TStatement product = Prepare(db.get(), "insert into product values(?, ?, ?, ?, ?, ?, ?)");
    std::uint64_t random = 88172645463325252ULL;  // xorshift: the same file on every run
    for (long i = 0; i < count; ++i) {
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      const long leaf = static_cast<long>(random % 10000);
      const std::string typeId = "A" + TwoDigits(leaf / 1000 + 1) + TwoDigits(leaf / 100 % 10 + 1) +
                                 TwoDigits(leaf / 10 % 10 + 1) + TwoDigits(leaf % 10 + 1);
      char code[24];
      std::snprintf(code, sizeof code, "P%06ld", (i * 7919) % count);  // 7919 is prime: every code once
      BindText(db.get(), product.get(), 1, code);
      BindText(db.get(), product.get(), 2, typeId);
      BindText(db.get(), product.get(), 3, std::string(kNames[(random >> 20) % 20]) + " " + std::to_string(i));
      BindText(db.get(), product.get(), 4, std::to_string(1 + i % 24) + "x" + std::to_string(100 + i % 9 * 50) + "g");
      BindText(db.get(), product.get(), 5, kUnits[i % 4]);
      sqlite3_bind_double(product.get(), 6, static_cast<double>((random >> 32) % 100000) / 100.0);
      sqlite3_bind_int64(product.get(), 7, static_cast<sqlite3_int64>((random >> 8) % 5000));
      StepAndReset(db.get(), product.get());
    }
    Exec(db.get(),
         "create index product_p_tid on product(p_tid collate nocase);"
         "create index product_codeID on product(codeID collate nocase);");
  });
}

void WriteBenchTree(const std::string& path, int topNodes, int childNodes, int levels) {
  TDb db = OpenDatabase(path, SQLITE_OPEN_READWRITE);
  InTransaction(db.get(), [&] {
    Exec(db.get(), "delete from Tree");
    TStatement node = Prepare(db.get(), "insert into Tree values(?, ?)");
    // Depth first, so ids and titles grow as the front end's numbering does.
    std::function<void(const std::string&, int)> add = [&](const std::string& parent, int level) {
      const int count = level == 0 ? topNodes : childNodes;
      for (int n = 1; n <= count; ++n) {
        const std::string id = parent + TwoDigits(n);
        const std::string title = (level % 2 == 0 ? "类别 " : "Group ") + id.substr(1);
        BindText(db.get(), node.get(), 1, id);
        BindText(db.get(), node.get(), 2, title);
        StepAndReset(db.get(), node.get());
        if (level + 1 < levels) add(id, level + 1);
      }
    };
    add("A", 0);
  });
}

}  // namespace vintrel::bench
