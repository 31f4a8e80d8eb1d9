// Sessions read the database file through memory maps; another process
// empties it or copies a file over it while they read. The server must go
// on, answer every request either right or with an error reply, and answer
// right again once the file is whole.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http/handlers/LoginHttpFixture.h"
#include "support/TempFolder.h"
#include "support/ToolProcess.h"

namespace vintrel::testing {
namespace {

constexpr int kReaders = 4;
constexpr int kSteps = 8;
constexpr int kRoundsPerStep = 2;

// The scattered search of the benchmark in small: 1,000 codes of 20,000
// start with "P01", spread over the table, a third of them named "Ap...".
const std::vector<std::string> kTargets = {
    "/GridData.php?Action=Q_DN&id=P01&p_name=Ap&page=1&rows=10",
    "/GridData.php?Action=Q_DN&id=P01&p_name=Ap&page=3&rows=10",
    "/GridData.php?Action=Q_DN&id=P01&p_name=Ap&page=5&rows=10",
    "/GridData.php?Action=Q_ID&id=A1&page=1&rows=10",
    "/GridData.php?Action=Q_ID&id=A1&page=40&rows=10",
};

class ReplacedFileHttpTest : public THandlerHttpTest {
 protected:
  void SetUp() override {
    THandlerHttpTest::SetUp();
    Exec("with recursive n(i) as (select 0 union all select i + 1 from n where i < 19999) "
         "insert into product select printf('P%05d', (i * 7919) % 20000), 'A' || (i % 50), "
         "case i % 3 when 0 then 'Apple ' || i else 'Pear ' || i end, i / 4.0, i from n;"
         "create index product_code on product(codeID collate nocase);"
         "create index product_type on product(p_tid collate nocase)");
  }
};

// Readers, each in its own session, go through the targets again and again.
// The test moves through steps; a reply must be right in a strict step
// (the file whole), and right or an error reply in the others. A round
// counts for its step when the step was the same when it began and ended.
class TReaders {
 public:
  TReaders(std::vector<THttpTestClient> browsers, std::vector<std::string> expected)
      : browsers_(std::move(browsers)), expected_(std::move(expected)) {
    strict_[0] = true;
    for (int r = 0; r < kReaders; ++r) threads_.emplace_back([this, r] { Read(r); });
  }
  ~TReaders() {
    stop_ = true;
    for (std::thread& thread : threads_) thread.join();
  }

  // Moves to the next step; returns it.
  int NextStep(bool strict) {
    const int next = step_ + 1;
    strict_[next] = strict;
    step_ = next;
    return next;
  }

  // Waits until every reader has made kRoundsPerStep rounds in `step`.
  bool WaitForRounds(int step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      bool done = true;
      for (int r = 0; r < kReaders; ++r) done = done && rounds_[r][step] >= kRoundsPerStep;
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::vector<std::string> Failures() {
    std::lock_guard lock(mutex_);
    return failures_;
  }
  int ErrorReplies() const { return errorReplies_; }

 private:
  void Read(int r) {
    while (!stop_) {
      const int roundStep = step_;
      for (std::size_t t = 0; t < kTargets.size(); ++t) {
        const int before = step_;
        const THttpResponse reply = browsers_[r].Get(kTargets[t]);
        const int after = step_;
        if (reply.Status == 200 && reply.Body == expected_[t]) continue;
        if (reply.Status != 500) {
          Fail("a wrong reply (status " + std::to_string(reply.Status) + ") to " + kTargets[t] + ": " +
               reply.Body.substr(0, 200));
        } else if (before == after && strict_[before]) {
          Fail("an error reply with the file whole (step " + std::to_string(before) + "), to " + kTargets[t] + ": " + reply.Body.substr(reply.Body.find("<body"), 400));
        } else {
          ++errorReplies_;
        }
      }
      if (step_ == roundStep) ++rounds_[r][roundStep];
    }
  }

  void Fail(std::string what) {
    std::lock_guard lock(mutex_);
    if (failures_.size() < 10) failures_.push_back(std::move(what));
  }

  std::vector<THttpTestClient> browsers_;
  const std::vector<std::string> expected_;
  std::atomic<int> step_{0};
  std::array<std::atomic<bool>, kSteps> strict_{};
  std::array<std::array<std::atomic<int>, kSteps>, kReaders> rounds_{};
  std::atomic<int> errorReplies_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> failures_;
  std::vector<std::thread> threads_;
};

TEST_F(ReplacedFileHttpTest, ReadersGetRightOrErrorRepliesWhileAnotherProcessEmptiesOrCopiesOverTheFile) {
  TTempFolder folder;
  const std::string file = DatabaseFile().string();
  const std::string backup = folder.File("backup.db3");
  ASSERT_EQ(RunTool(folder, "/usr/bin/cp", {file, backup}).exitCode, 0);

  std::vector<std::string> expected;
  THttpTestClient first = Browser();
  for (const std::string& target : kTargets) {
    const THttpResponse reply = first.Get(target);
    ASSERT_EQ(reply.Status, 200) << target << ": " << reply.Body;
    ASSERT_TRUE(reply.Body.starts_with("{\"total\":")) << target;
    expected.push_back(reply.Body);
  }
  ASSERT_NE(expected[0], expected[1]);
  std::vector<THttpTestClient> browsers;
  for (int r = 0; r < kReaders; ++r) browsers.push_back(Browser());

  TReaders readers(std::move(browsers), expected);
  ASSERT_TRUE(readers.WaitForRounds(0));
  // Each case: the commands of another process, one after another; the
  // file is whole again after the last one.
  const std::vector<std::vector<std::vector<std::string>>> cases = {
      {{"/usr/bin/truncate", "-s", "0", file}, {"/usr/bin/cp", backup, file}},
      {{"/usr/bin/cp", backup, file}},
  };
  for (const auto& commands : cases) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      readers.NextStep(false);  // while the command runs
      std::vector<std::string> args(commands[c].begin() + 1, commands[c].end());
      ASSERT_EQ(RunTool(folder, commands[c][0], args).exitCode, 0) << commands[c][0];
      const bool whole = c + 1 == commands.size();
      ASSERT_TRUE(readers.WaitForRounds(readers.NextStep(whole))) << commands[c][0];
    }
  }
  const std::vector<std::string> failures = readers.Failures();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
  EXPECT_GT(readers.ErrorReplies(), 0) << "the emptied file was never met";
}

}  // namespace
}  // namespace vintrel::testing
