/*
 * Writes the benchmarks' catalogue into an existing SQLite file. WriteBenchProducts drops and
 * recreates the product table, inserts count rows and then builds its two case-insensitive
 * indexes. The rows come from a fixed xorshift sequence and the row index. WriteBenchTree empties
 * Tree and refills it depth first. Each function does its work in one immediate transaction that
 * commits at its end.
 */
#include "BenchCatalog.h"

#include <cstdint>
#include <cstdio>
#include <functional>

#include "db/SqliteFile.h"
#include "db/SqliteStatement.h"
#include "db/Transaction.h"

namespace vintrel::bench {

namespace {

constexpr char kOwner[] = "Bench catalogue";

constexpr const char* kNames[] = {"Apple", "Apricot", "Banana", "Cherry", "Grape",  "Lemon", "Mango",
                                  "Olive", "Peach",   "Plum",   "苹果",   "香蕉",   "樱桃",  "葡萄",
                                  "柠檬",  "芒果",    "橄榄",   "桃子",   "李子",   "梨"};
constexpr const char* kUnits[] = {"box", "kg", "箱", "袋"};

// %02ld pads to at least two digits: 7 gives "07" and 10 gives "10", but 100 would give three
// digits.
std::string TwoDigits(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", n);
  return text;
}

}  // namespace

void WriteBenchProducts(const std::string& path, long count) {
  db::TSqliteFile file(path, db::TSqliteFile::EAccess::ReadWrite);
  const db::TSqliteDb db = file.Db();
  // One transaction per table, so a file holds the old table or the new one.
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  db.Exec(
      "drop table if exists product;"
      "create table product(codeID text not null, p_tid text not null, p_name text not null,"
      " pack text, unit text, price real, stock integer);");
  {
    db::TSqliteStatement product(db, "insert into product values(?, ?, ?, ?, ?, ?, ?)", kOwner);
    std::uint64_t random = 88172645463325252ULL;  // xorshift: the same file on every run
    for (long i = 0; i < count; ++i) {
      random ^= random << 13;
      random ^= random >> 7;
      random ^= random << 17;
      // leaf is in 0..9999, and each of its decimal digits plus one gives one level from 01 to 10.
      // For example, 4072 gives "A05010803".
      const long leaf = static_cast<long>(random % 10000);
      const std::string typeId = "A" + TwoDigits(leaf / 1000 + 1) + TwoDigits(leaf / 100 % 10 + 1) +
                                 TwoDigits(leaf / 10 % 10 + 1) + TwoDigits(leaf % 10 + 1);
      char code[24];
      // When count is 10, i = 1 gives 7919 % 10 = 9, so the code is "P000009". A count of zero or
      // less never enters the loop, so this never divides by zero.
      std::snprintf(code, sizeof code, "P%06ld", (i * 7919) % count);  // 7919 is prime: every code once
      product.Reset();
      product.BindText(1, code);
      product.BindText(2, typeId);
      // The row index is appended so that no two names are equal.
      product.BindText(3, std::string(kNames[(random >> 20) % 20]) + " " + std::to_string(i));
      // For i = 25, this gives 1 + 1 = 2 and 100 + 7 × 50 = 450, so the pack is "2x450g".
      product.BindText(4, std::to_string(1 + i % 24) + "x" + std::to_string(100 + i % 9 * 50) + "g");
      product.BindText(5, kUnits[i % 4]);
      // Bits 32 and up, taken mod 100000 and divided by 100, give a price from 0.00 to 999.99.
      product.BindDouble(6, static_cast<double>((random >> 32) % 100000) / 100.0);
      product.BindInt64(7, static_cast<std::int64_t>((random >> 8) % 5000));
      product.RunToEnd();
    }
  }
  db.Exec(
      "create index product_p_tid on product(p_tid collate nocase);"
      "create index product_codeID on product(codeID collate nocase);");
  transaction.Commit();
}

void WriteBenchTree(const std::string& path, int topNodes, int childNodes, int levels) {
  db::TSqliteFile file(path, db::TSqliteFile::EAccess::ReadWrite);
  const db::TSqliteDb db = file.Db();
  db::TTransaction transaction(db, db::TTransaction::EKind::Immediate);
  db.Exec("delete from Tree");
  {
    db::TSqliteStatement node(db, "insert into Tree values(?, ?)", kOwner);
    // Depth first, so ids and titles grow as the front end's numbering does.
    std::function<void(const std::string&, int)> add = [&](const std::string& parent, int level) {
      const int count = level == 0 ? topNodes : childNodes;
      for (int n = 1; n <= count; ++n) {
        const std::string id = parent + TwoDigits(n);
        // The title drops the leading "A". For example, level 0 and n = 1 give "类别 01".
        const std::string title = (level % 2 == 0 ? "类别 " : "Group ") + id.substr(1);
        node.Reset();
        node.BindText(1, id);
        node.BindText(2, title);
        node.RunToEnd();
        // The check runs after the insert, so a levels value of 1 or less still writes the top
        // nodes.
        if (level + 1 < levels) add(id, level + 1);
      }
    };
    add("A", 0);
  }
  transaction.Commit();
}

}  // namespace vintrel::bench
