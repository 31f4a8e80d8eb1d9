#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "history/RowImage.h"
#include "http/HttpTestClient.h"
#include "http/program/ProgramUnderTest.h"
#include "support/FreePorts.h"
#include "support/TestDatabase.h"

namespace vintrel::testing {
namespace {

// The program is killed while a client changes one product over and over.
// Afterwards (the engine rolls back what was not committed when the files
// are opened again) the product holds the last acknowledged change or the
// one that was on its way, and the history holds exactly one entry per
// change in the file, the newest one with the file's value.
TEST(HistoryCrash, AfterAKillEveryChangeInTheFileHasItsEntryAndNoOther) {
  const unsigned short port = FreePort();
  TProgramUnderTest program("<html></html>", "crash-test-password", std::nullopt, TProgramUnderTest::OnPort(port));
  ASSERT_TRUE(program.WaitForStart()) << program.Output();
  ASSERT_EQ(program.Output(), TProgramUnderTest::StartLines(port));

  TRows product;
  {
    TTestDatabase db(program.DatabasePath());
    product = db.Query("select codeID, p_tid, pack, unit, price, stock from product order by codeID limit 1");
  }
  ASSERT_EQ(product.size(), 1u);
  const std::vector<std::string>& row = product[0];
  THttpTestClient browser(port);
  browser.StartSession();
  ASSERT_EQ(browser.Post("/Login.php", "username=admin&passw=crash-test-password").Body, "1");

  constexpr int kAcknowledgedBeforeKill = 30;
  std::mutex mutex;
  std::condition_variable acknowledged;
  int lastAcknowledged = -1;
  std::thread changer([&] {
    for (int i = 0;; ++i) {
      const std::string body = "Action=update&id=" + row[0] + "&Rowdata=" + row[0] + "," + row[1] + ",crash" +
                               std::to_string(i) + "," + row[2] + "," + row[3] + "," + row[4] + "," + row[5];
      try {
        if (browser.Post("/GridData.php", body).Body != "完成！") break;
      } catch (const std::exception&) {
        break;  // the program is gone
      }
      const std::lock_guard lock(mutex);
      lastAcknowledged = i;
      acknowledged.notify_all();
    }
  });
  {
    std::unique_lock lock(mutex);
    acknowledged.wait(lock, [&] { return lastAcknowledged >= kAcknowledgedBeforeKill; });
  }
  program.Send(SIGKILL);
  program.WaitForEnd(std::chrono::seconds(20));
  changer.join();

  TTestDatabase db(program.DatabasePath());
  const std::string name = db.Query("select p_name from product where codeID='" + row[0] + "'").at(0).at(0);
  ASSERT_TRUE(name.starts_with("crash")) << name;
  const int inFile = std::stoi(name.substr(5));
  EXPECT_TRUE(inFile == lastAcknowledged || inFile == lastAcknowledged + 1)
      << "file " << inFile << ", acknowledged " << lastAcknowledged;

  const std::string historyPath = program.DatabasePath().substr(0, program.DatabasePath().rfind('/')) + "/History.db3";
  TTestDatabase history(historyPath);
  EXPECT_EQ(history.Query("select count(*) from entry"), (TRows{{std::to_string(inFile + 1)}}));
  const TRows newest = history.Query("select hex(after) from entry_row where entry=(select max(id) from entry)");
  ASSERT_EQ(newest.size(), 1u);
  std::string after;
  for (std::size_t i = 0; i + 1 < newest[0][0].size(); i += 2) {
    after.push_back(static_cast<char>(std::stoi(newest[0][0].substr(i, 2), nullptr, 16)));
  }
  bool found = false;
  for (const history::TColumnValue& column : history::DecodeImage(after)) {
    if (column.name == "p_name") found = column.value.bytes == name;
  }
  EXPECT_TRUE(found) << "the newest entry does not hold " << name;
}

}  // namespace
}  // namespace vintrel::testing
