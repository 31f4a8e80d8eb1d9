#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "http/ExpositionSample.h"
#include "http/handlers/LoginHttpFixture.h"
#include "support/ToolProcess.h"
#include "support/WholeFile.h"

extern char** environ;

namespace vintrel::testing {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

constexpr char kTree[] = "/TreeData.php";
constexpr char kGridPage[] = "/GridData.php?Action=Q_ID&id=A10&page=1&rows=10";
constexpr char kSearch[] = "/GridData.php?Action=Q_DN&id=P&p_name=name&page=1&rows=10";

class ReplyCacheHttpTest : public THandlerHttpTest {
 protected:
  void SetUp() override {
    THandlerHttpTest::SetUp();
    // Enough rows for every reply to be worth compressing.
    std::string rows = "insert into Tree values('A10','round 0')";
    std::string products = "insert into product values('P1','A10','name 0',1,1)";
    for (int i = 11; i < 70; ++i) {
      rows += ",('A" + std::to_string(i) + "','node " + std::to_string(i) + "')";
      products += ",('P" + std::to_string(i) + "','A10','name of " + std::to_string(i) + "'," + std::to_string(i) +
                  ".5," + std::to_string(i) + ")";
    }
    Exec(rows);
    Exec(products);
  }

  double Metric(const std::string& series) {
    return ExpositionSample(Server().Server().Metrics().Exposition(), series);
  }
  double Hits() { return Metric("vintrel_reply_cache_hits_total"); }
  double Lookups() { return Hits() + Metric("vintrel_reply_cache_misses_total"); }

  // The title of tree node A10 in a tree reply.
  static std::string TitleOfA10(const std::string& body) {
    const std::string start = R"({"id":"A10","text":")";
    const std::size_t at = body.find(start);
    if (at == std::string::npos) return "<none>";
    const std::size_t from = at + start.size();
    return body.substr(from, body.find('"', from) - from);
  }

  void SetTitle(const std::string& title) { Exec("update Tree set title='" + title + "' where id='A10'"); }
};

// A reply as the client sees it, but for the session cookie, which each
// reply sets anew.
std::string WithoutCookie(const THttpResponse& reply) {
  std::string text = reply.StatusLine + "\n";
  for (const auto& [name, value] : reply.Headers) {
    if (name != "Set-Cookie") text += name + ": " + value + "\n";
  }
  return text + "\n" + reply.Body;
}

TEST_F(ReplyCacheHttpTest, KeptReplyIsTheBuiltReplyByteForByteInEveryCoding) {
  THttpTestClient browser = Browser();
  const char* codings[] = {"", "gzip", "deflate", "x-gzip", "x-deflate"};
  for (const char* target : {kTree, kGridPage, kSearch}) {
    std::string identity;
    for (const char* coding : codings) {
      SCOPED_TRACE(std::string(target) + " " + coding);
      const THeaders accept = {{"Accept-Encoding", coding}};
      const double hits = Hits();
      const THttpResponse built = browser.Get(target, accept);
      ASSERT_EQ(built.Status, 200);
      EXPECT_EQ(Hits(), hits);
      // The grid adds a time stamp and its sort fields: they change nothing.
      const bool hasQuery = std::string_view(target).find('?') != std::string_view::npos;
      const std::string withGridFields =
          std::string(target) + (hasQuery ? "&" : "?") + "nd=1234&_search=false&sidx=&sord=asc";
      const THttpResponse kept = browser.Get(withGridFields, accept);
      EXPECT_EQ(Hits(), hits + 1);
      EXPECT_EQ(WithoutCookie(kept), WithoutCookie(built));
      EXPECT_FALSE(kept.SetCookies().empty());
      const THttpResponse head = browser.Request("HEAD", target, accept);
      EXPECT_EQ(Hits(), hits + 2);
      EXPECT_EQ(head.Header("Content-Length"), built.Header("Content-Length"));
      EXPECT_EQ(head.Header("Content-Encoding"), built.Header("Content-Encoding"));
      EXPECT_EQ(head.Body, "");
      if (*coding == '\0') {
        identity = built.Body;
        EXPECT_EQ(built.Header("Content-Encoding"), "");
      } else {
        EXPECT_EQ(built.Header("Content-Encoding"), coding);
        EXPECT_EQ(Inflate(kept.Body), identity);
      }
    }
  }
  // A HEAD first keeps the whole reply for the GET after it.
  SetTitle("changed");
  const double hits = Hits();
  EXPECT_EQ(browser.Request("HEAD", kTree).Body, "");
  EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), "changed");
  EXPECT_EQ(Hits(), hits + 1);
}

TEST_F(ReplyCacheHttpTest, EveryChangeShowsInTheNextReply) {
  THttpTestClient browser = Browser();
  THttpTestClient other = Browser();
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");
  const double hits = Hits();
  ASSERT_EQ(TitleOfA10(other.Get(kTree).Body), "round 0");
  ASSERT_EQ(Hits(), hits + 1);  // another session's reply is kept for all

  // Another connection of this process.
  SetTitle("by a connection");
  EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), "by a connection");
  // Another program.
  const TTempFolder scratch;
  const TRunResult shell = RunTool(scratch, "/usr/bin/sqlite3",
                                  {DatabaseFile().string(), "update Tree set title='by the shell' where id='A10'"});
  ASSERT_EQ(shell.exitCode, 0) << shell.err;
  EXPECT_EQ(TitleOfA10(other.Get(kTree).Body), "by the shell");
  // This server's own change, by another session: neither it nor the
  // sign-in is looked up or kept.
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "by the shell");
  const double lookups = Lookups();
  THttpTestClient third = Browser();
  ASSERT_EQ(third.Post("/TreeData.php", "Action=Add&ID=A10&Title=leaf").Body, "A1001");
  ASSERT_EQ(third.Get("/GridData.php?Action=update&id=P1&Rowdata=P1,A10,renamed,1,1").Status, 200);
  EXPECT_EQ(Lookups(), lookups);
  EXPECT_NE(browser.Get(kTree).Body.find("\"A1001\""), std::string::npos);
  EXPECT_NE(browser.Get(kGridPage).Body.find("renamed"), std::string::npos);

  // Errors are neither looked up nor kept: a bad page number fails before
  // anything, a failed statement after the lookup.
  const double lookupsBefore = Lookups();
  EXPECT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A10&page=x").Status, 500);
  EXPECT_EQ(Lookups(), lookupsBefore);
  Exec("alter table product rename to goods");
  for (int i = 0; i < 2; ++i) EXPECT_EQ(browser.Get(kGridPage).Status, 500);
  EXPECT_EQ(Lookups(), lookupsBefore + 2);
  EXPECT_EQ(Metric("vintrel_reply_cache_entries"), 0);
  Exec("alter table goods rename to product");
  EXPECT_EQ(browser.Get(kGridPage).Status, 200);
}

// The change time (nanoseconds) of a file.
std::int64_t ChangeTime(const std::filesystem::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec;
}

// Waits until the kernel's coarse clock, which stamps file changes, has
// passed the time given: a change from now on gets a later stamp.
void WaitForClockPast(std::int64_t nanoseconds) {
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec > nanoseconds) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::uint64_t Inode(const std::filesystem::path& file) {
  struct stat status {};
  EXPECT_EQ(::stat(file.c_str(), &status), 0);
  return status.st_ino;
}

std::uint32_t ChangeCounter(const std::filesystem::path& file) {
  const std::string header = ReadWholeFile(file).substr(0, 100);
  std::uint32_t counter = 0;
  for (int i = 24; i < 28; ++i) counter = (counter << 8) | static_cast<unsigned char>(header[i]);
  return counter;
}

TEST_F(ReplyCacheHttpTest, BackupCopiedOverTheFileShowsAtOnceAndAfterCommitsCountBackToItsCounter) {
  const TTempFolder scratch;
  const std::string backup = scratch.File("backup.db3");
  ASSERT_EQ(RunTool(scratch, "/bin/cp", {DatabaseFile().string(), backup}).exitCode, 0);
  SetTitle("after the backup");
  const std::uint32_t counter = ChangeCounter(DatabaseFile());
  THttpTestClient browser = Browser();
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "after the backup");
  const double hits = Hits();
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "after the backup");
  ASSERT_EQ(Hits(), hits + 1);
  const std::uint64_t inode = Inode(DatabaseFile());

  // Restored as cp restores: the same file, its bytes written anew.
  ASSERT_EQ(RunTool(scratch, "/bin/cp", {backup, DatabaseFile().string()}).exitCode, 0);
  ASSERT_EQ(Inode(DatabaseFile()), inode);
  ASSERT_LT(ChangeCounter(DatabaseFile()), counter);
  EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");

  // Commits count up to the counter the kept reply was made at.
  for (int n = 1; ChangeCounter(DatabaseFile()) < counter; ++n) SetTitle("recount " + std::to_string(n));
  ASSERT_EQ(ChangeCounter(DatabaseFile()), counter);
  EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), Query("select title from Tree where id='A10'")[0][0]);

  // Again with nothing read in between: the counter is back where the kept
  // reply was made, and only the file's change time tells them apart. A
  // new session's connection reads the file afresh.
  SetTitle("kept again");
  const std::uint32_t keptCounter = ChangeCounter(DatabaseFile());
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "kept again");
  ASSERT_EQ(RunTool(scratch, "/bin/cp", {DatabaseFile().string(), backup}).exitCode, 0);
  SetTitle("after the second backup");
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "after the second backup");
  WaitForClockPast(ChangeTime(DatabaseFile()));
  ASSERT_EQ(RunTool(scratch, "/bin/cp", {backup, DatabaseFile().string()}).exitCode, 0);
  SetTitle("fresh");
  ASSERT_EQ(ChangeCounter(DatabaseFile()), keptCounter + 1);
  THttpTestClient newcomer = Browser();
  EXPECT_EQ(TitleOfA10(newcomer.Get(kTree).Body), "fresh");
}

TEST_F(ReplyCacheHttpTest, WalModeKeepsNothing) {
  // Switched while the server runs (a new connection of the server's would
  // switch the file back to its rollback journal).
  THttpTestClient browser = Browser();
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");
  Exec("PRAGMA journal_mode=WAL");
  ASSERT_EQ(Query("PRAGMA journal_mode"), (THttpRows{{"wal"}}));
  const double hits = Hits();
  for (int i = 0; i < 3; ++i) {
    SetTitle("wal " + std::to_string(i));
    for (int read = 0; read < 2; ++read) EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), "wal " + std::to_string(i));
  }
  EXPECT_EQ(Hits(), hits);
  EXPECT_EQ(Metric("vintrel_reply_cache_entries"), 0);
  EXPECT_EQ(Query("PRAGMA journal_mode"), (THttpRows{{"wal"}}));
}

TEST_F(ReplyCacheHttpTest, FileReplacedByAMoveKeepsNothingMore) {
  THttpTestClient browser = Browser();
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");
  ASSERT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");
  ASSERT_EQ(Hits(), 1);

  const TTempFolder scratch;
  const std::string replacement = scratch.File("replacement.db3");
  {
    TTestDatabase copy(replacement);
    copy.Exec("create table Manage(username text, password text);"
              "insert into Manage values('admin','pa ss&wörd');"
              "create table Tree(id text, title text);"
              "insert into Tree values('A10','replaced');"
              "create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer)");
  }
  std::filesystem::rename(replacement, DatabaseFile());

  // The session's connection still reads the file it opened; a new one
  // reads the new file. Neither is kept.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(TitleOfA10(browser.Get(kTree).Body), "round 0");
  THttpTestClient newcomer = Browser();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(TitleOfA10(newcomer.Get(kTree).Body), "replaced");
  EXPECT_EQ(Hits(), 1);
  EXPECT_EQ(Metric("vintrel_reply_cache_entries"), 0);
}

// The shared page of the writer process: the round it published last and
// the readers' count of replies.
class TSharedPage {
 public:
  explicit TSharedPage(const std::string& path) {
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_GE(file, 0);
    EXPECT_EQ(::ftruncate(file, 4096), 0);
    words_ = static_cast<std::uint64_t*>(::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
    ::close(file);
    EXPECT_NE(static_cast<void*>(words_), MAP_FAILED);
  }
  ~TSharedPage() { ::munmap(words_, 4096); }
  TSharedPage(const TSharedPage&) = delete;
  TSharedPage& operator=(const TSharedPage&) = delete;

  std::uint64_t Published() const { return std::atomic_ref<std::uint64_t>(words_[0]).load(); }
  void CountRead() { std::atomic_ref<std::uint64_t>(words_[1]).fetch_add(1); }

 private:
  std::uint64_t* words_ = nullptr;
};

// The round number a reply shows after `marker`, or -1.
long RoundAfter(const std::string& body, const std::string& marker) {
  const std::size_t at = body.find(marker);
  if (at == std::string::npos) return -1;
  return std::stol(body.substr(at + marker.size()));
}

// A writer in another process commits round after round while readers in
// sessions of this server read the tree and a grid page: every reply
// shows at least the round whose commit had returned before the request
// was sent, and is, but for the round's number, the reply of round 0.
TEST_F(ReplyCacheHttpTest, NoReplyIsOlderThanTheLastCommitThatReturnedBeforeIt) {
  constexpr int kRounds = 1500;
  constexpr int kReadsPerRound = 4;
  constexpr int kReaders = 4;
  const TTempFolder scratch;
  const std::string pagePath = scratch.File("shared-page");
  TSharedPage page(pagePath);

  std::vector<THttpTestClient> browsers;
  for (int i = 0; i < kReaders; ++i) browsers.push_back(Browser());
  // Round 0's replies, the pattern of every later one.
  const std::string tree0 = browsers[0].Get(kTree).Body;
  const std::string grid0 = browsers[0].Get(kGridPage).Body;
  ASSERT_NE(tree0.find("round 0\""), std::string::npos);
  ASSERT_NE(grid0.find("\"name 0\""), std::string::npos);
  const auto asRound0 = [](std::string body, const std::string& marker, long round) {
    const std::size_t at = body.find(marker);
    if (at != std::string::npos) body.replace(at + marker.size(), std::to_string(round).size(), "0");
    return body;
  };

  std::vector<std::string> arguments{VINTREL_COMMIT_LOOP, DatabaseFile().string(), pagePath,
                                     std::to_string(kRounds), std::to_string(kReadsPerRound)};
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t writer = 0;
  ASSERT_EQ(::posix_spawn(&writer, argv[0], nullptr, nullptr, argv.data(), environ), 0);

  std::atomic<int> stale{0};
  std::atomic<int> wrong{0};
  std::atomic<int> locked{0};
  std::atomic<int> reads{0};
  std::atomic<bool> writerDone{false};
  std::mutex firstProblemMutex;
  std::string firstProblem;
  const auto note = [&](std::atomic<int>& count, const std::string& what) {
    if (count.fetch_add(1) == 0) {
      const std::lock_guard lock(firstProblemMutex);
      if (firstProblem.empty()) firstProblem = what;
    }
  };
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&, r] {
      THttpTestClient& browser = browsers[static_cast<std::size_t>(r)];
      // Half the readers take gzip: their replies are kept apart.
      const THeaders accept = {{"Accept-Encoding", r % 2 == 0 ? "" : "gzip"}};
      for (bool last = false; !last;) {
        last = writerDone.load();
        const std::uint64_t committed = page.Published();
        for (const bool tree : {true, false}) {
          const THttpResponse reply = browser.Get(tree ? kTree : kGridPage, accept);
          page.CountRead();
          ++reads;
          if (reply.Status != 200) {
            // A read that meets the commit itself, with nothing kept.
            if (reply.Status == 500 && ShowsMessage(reply, "database is locked")) {
              ++locked;
            } else {
              note(wrong, "status " + std::to_string(reply.Status) + ": " + reply.Body);
            }
            continue;
          }
          std::string body;
          try {
            body = r % 2 == 0 ? reply.Body : Inflate(reply.Body);
          } catch (const std::exception& error) {
            note(wrong, error.what());
            continue;
          }
          const std::string marker = tree ? "round " : "\"name ";
          const long round = RoundAfter(body, marker);
          if (round < static_cast<long>(committed)) {
            note(stale, "round " + std::to_string(round) + " after round " + std::to_string(committed) +
                            " had committed");
          }
          if (asRound0(body, marker, round) != (tree ? tree0 : grid0)) note(wrong, "unexpected reply: " + body);
        }
      }
    });
  }
  // The readers read until the writer has ended (its last round
  // published), and once more.
  int status = 0;
  const pid_t ended = ::waitpid(writer, &status, 0);
  writerDone = true;
  for (std::thread& reader : readers) reader.join();
  ASSERT_EQ(ended, writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(page.Published(), static_cast<std::uint64_t>(kRounds));

  EXPECT_EQ(stale.load(), 0) << firstProblem;
  EXPECT_EQ(wrong.load(), 0) << firstProblem;
  EXPECT_GE(reads.load(), kRounds * kReadsPerRound);
  // With the writer gone, a reply read once is kept and served (how many
  // were served between the commits depends on the schedule).
  ASSERT_EQ(browsers[0].Get(kTree).Status, 200);
  const double hits = Hits();
  ASSERT_EQ(browsers[0].Get(kTree).Status, 200);
  EXPECT_EQ(Hits(), hits + 1);
  std::cout << "reads " << reads.load() << ", kept replies served " << Hits() << ", 'database is locked' "
            << locked.load() << "\n";
}

}  // namespace
}  // namespace vintrel::testing
