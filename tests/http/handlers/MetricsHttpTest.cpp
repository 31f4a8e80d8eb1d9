#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "http/ExpositionSample.h"
#include "http/handlers/LoginHttpFixture.h"

namespace vintrel::testing {
namespace {

using THeaders = std::vector<std::pair<std::string, std::string>>;

class DocumentMetricsHttpTest : public THandlerHttpTest {};

// What the documents count of their own: each series with how far the
// requests below move it.
TEST_F(DocumentMetricsHttpTest, DocumentCountersMoveByExactlyTheRequestsMade) {
  const std::pair<const char*, double> moves[] = {
      {R"(vintrel_sign_ins_total{outcome="ok"})", 1},
      {R"(vintrel_sign_ins_total{outcome="wrong"})", 10},
      {R"(vintrel_sign_ins_total{outcome="braked"})", 1},
      {"vintrel_cross_site_refusals_total", 2},
      // The insert and the undo's own entry; the refused undo writes none.
      {"vintrel_history_entries_total", 2},
      {R"(vintrel_history_undos_total{outcome="done"})", 1},
      {R"(vintrel_history_undos_total{outcome="refused"})", 1},
      {R"(vintrel_sql_errors_total{document="GridData.php"})", 1},
      {R"(vintrel_sql_errors_total{document="History.php"})", 1},
      {R"(vintrel_database_locked_total{document="GridData.php"})", 0},
      {"vintrel_database_file_faults_total", 0},
  };
  THttpTestClient scraper = Server().Client();
  const std::string before = scraper.Get("/$/metrics").Body;

  THttpTestClient browser = Browser();  // one sign-in that succeeds
  THttpTestClient guesser = Browser(false);
  for (int i = 0; i < 10; ++i) ASSERT_EQ(guesser.Post("/Login.php", "username=admin&passw=guess").Body, "0");
  ASSERT_EQ(guesser.Post("/Login.php", "username=admin&passw=guess").Status, 429);

  // Refused before anything else looks at them: no sign-in, no entry.
  const THeaders crossSite = {{"Sec-Fetch-Site", "cross-site"}};
  ASSERT_EQ(browser.Post("/Login.php", "username=admin&passw=x", crossSite).Status, 403);
  ASSERT_EQ(browser.Post("/GridData.php", "Action=insert+into&Rowdata=C09,A1,fig,1,1", crossSite).Status, 403);

  ASSERT_EQ(browser.Post("/GridData.php", "Action=insert+into&Rowdata=C03,A2,plum,2.5,3").Status, 200);
  ASSERT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 200);
  ASSERT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 409);

  // With its table gone, the grid's read fails in the dispatcher's hands
  // and the undo of the undo in the history document's own.
  Exec("drop table product");
  ASSERT_EQ(browser.Get("/GridData.php?Action=Q_ID&id=A1").Status, 500);
  ASSERT_EQ(browser.Post("/History.php", "Action=undo&id=2").Status, 500);

  const std::string after = scraper.Get("/$/metrics").Body;
  for (const auto& [series, moved] : moves) {
    SCOPED_TRACE(series);
    ASSERT_GE(ExpositionSample(before, series), 0) << before;
    EXPECT_EQ(ExpositionSample(after, series) - ExpositionSample(before, series), moved);
  }
}

}  // namespace
}  // namespace vintrel::testing
