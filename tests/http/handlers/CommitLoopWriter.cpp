// A writer in a process of its own, for the test of the kept replies: it
// commits ROUNDS changes to DATABASE, each round n setting the title of tree
// node A10 to "round n" and the name of product P1 to "name n", and after
// each commit has returned publishes n in the shared page. Before each
// commit it waits until the readers have counted READS more replies there,
// so that replies are read (and kept) between commits.
//   vintrel_test_commit_loop DATABASE SHARED_PAGE ROUNDS READS
// The shared page: the published round, then the readers' count of replies,
// each a 64-bit atomic.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "commit loop: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return Fail("usage: DATABASE SHARED_PAGE ROUNDS READS");
  const long rounds = std::atol(argv[3]);
  const std::uint64_t readsPerRound = std::strtoull(argv[4], nullptr, 10);

  const int pageFile = ::open(argv[2], O_RDWR | O_CLOEXEC);
  if (pageFile < 0) return Fail("cannot open the shared page");
  void* page = ::mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, pageFile, 0);
  if (page == MAP_FAILED) return Fail("cannot map the shared page");
  std::atomic_ref<std::uint64_t> published(static_cast<std::uint64_t*>(page)[0]);
  std::atomic_ref<std::uint64_t> reads(static_cast<std::uint64_t*>(page)[1]);

  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return Fail("cannot open the database");
  // The readers hold shared locks all the time: wait for them.
  sqlite3_busy_timeout(db, 60'000);
  // The change counter counts every commit whether or not it is flushed.
  sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);

  std::uint64_t readsSeen = reads.load();
  for (long n = 1; n <= rounds; ++n) {
    while (reads.load() < readsSeen + readsPerRound) std::this_thread::sleep_for(std::chrono::microseconds(100));
    readsSeen = reads.load();
    const std::string change = "BEGIN IMMEDIATE; UPDATE Tree SET title='round " + std::to_string(n) +
                               "' WHERE id='A10'; UPDATE product SET p_name='name " + std::to_string(n) +
                               "' WHERE codeID='P1'; COMMIT";
    char* error = nullptr;
    if (sqlite3_exec(db, change.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      const std::string message = error ? error : "commit failed";
      sqlite3_free(error);
      return Fail(message + " in round " + std::to_string(n));
    }
    published.store(static_cast<std::uint64_t>(n));
  }
  sqlite3_close(db);
  return 0;
}
