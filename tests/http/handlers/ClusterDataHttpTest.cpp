/*
 * Runs the document handlers against a one-node dqlite cluster and compares them with the same
 * handlers on an SQLite file. The same request list must give the same status and body bytes in
 * both modes. Grid changes are recorded in the history with before-images that undo restores
 * exactly. An undo that would bring back a tree node whose parent is still deleted is refused with
 * 409. With no leader, reads, writes and the history answer 503. SetUp seeds the cluster over a
 * direct connection, ClusterServer points the database layer at the cluster before building a
 * server, and TearDown passes null to undo that.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cluster/ClusterClient.h"
#include "db/RemoteDatabase.h"
#include "dispatch/reply/ErrorPages.h"
#include "host/ClusterDatabase.h"
#include "http/TestServer.h"
#include "support/DqliteTestNodes.h"
#include "support/TempFolder.h"
#include "support/TestDatabase.h"

namespace vintrel::testing {
namespace {

// The data every case starts from, as the same SQL text in a file and on
// the cluster: text in Chinese, reals that print in each of their forms,
// an integer stored in a real column, NULLs.
constexpr char kSeed[] =
    "create table Manage(username text, password text);"
    "insert into Manage values('admin','pa ss&wörd');"
    "create table Tree(id text, title text);"
    "insert into Tree values('A10','水果'),('A1001','苹果'),('A100101','Red \"x\"'),('A11','Bread');"
    "create table product(codeID text, p_tid text, p_name text, num1 real, num2 integer);"
    "insert into product values('C01','A1001','苹果',0.1,2),('C02','A1001','pear',1e-7,7),"
    "('C03','A1001','Pearl',123456789.123456789,null),('C04','A1001',null,-0.0,'7'),"
    "('C05','A1001','梨',3,9223372036854775807),('C06','A11','rye',1e300,-1)";

// Requests whose replies must be the same bytes in both modes, in order
// (the changes among them change what the later reads see).
struct TRequest {
  // Exactly "GET" sends a GET of target; any other method posts body.
  const char* method;
  const char* target;
  const char* body;
};
// Covers a wrong and a right sign-in, paging including rows=-1, name searches with Latin and
// percent-encoded UTF-8 text, and an unknown id. It then makes an update, an insert and a delete,
// an update whose Rowdata is only the id, a tree add with quotes and a backslash in the title, and
// tree deletes, and rereads the tree.
constexpr TRequest kRequests[] = {
    {"POST", "/Login.php", "username=admin&passw=wrong"},
    {"POST", "/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd"},
    {"GET", "/TreeData.php", ""},
    {"GET", "/GridData.php?Action=Q_ID&id=A1001&page=1&rows=10", ""},
    {"GET", "/GridData.php?Action=Q_ID&id=A1001&page=2&rows=2", ""},
    {"GET", "/GridData.php?Action=Q_ID&id=A1&page=1&rows=-1", ""},
    {"GET", "/GridData.php?Action=Q_DN&id=c0&p_name=PE", ""},
    {"GET", "/GridData.php?Action=Q_DN&id=C&p_name=%E8%8B%B9", ""},
    {"GET", "/GridData.php?Action=Q_ID&id=Z", ""},
    {"GET", "/GridData.php?Action=update&id=C01&Rowdata=C01,A1001,Pear,3.25,4", ""},
    {"POST", "/GridData.php", "Action=insert+into&Rowdata=C07%2CA11%2C%E8%8B%B9%E6%9E%9C%2C2.5%2C10"},
    {"GET", "/GridData.php?Action=delete&id=C02", ""},
    {"GET", "/GridData.php?Action=update&id=C01&Rowdata=C01", ""},
    {"GET", "/GridData.php?Action=Q_ID&id=A1&page=1&rows=-1", ""},
    {"POST", "/TreeData.php", "Action=Add&ID=A10&Title=%E6%A2%A8+%22Ya%22%5C"},
    {"GET", "/TreeData.php?Action=Del&ID=A1_", ""},
    {"GET", "/TreeData.php?Action=Del&ID=A11", ""},
    {"GET", "/TreeData.php", ""},
};

// Only the status and body of a reply are kept for the comparison.
struct TReply {
  int status;
  std::string body;
  bool operator==(const TReply&) const = default;
};

// One session is started before the list and reused for every request, so the sign-in of the
// second request and each change carry into the requests after it.
std::vector<TReply> RunRequests(TTestServer& server) {
  THttpTestClient browser = server.Client();
  browser.StartSession();
  std::vector<TReply> replies;
  for (const TRequest& request : kRequests) {
    const THttpResponse reply = std::string(request.method) == "GET" ? browser.Get(request.target)
                                                                     : browser.Post(request.target, request.body);
    replies.push_back({reply.Status, reply.Body});
  }
  return replies;
}

// A one-node cluster holding the seed, served to the sessions of a server.
class ClusterDataHttpTest : public ::testing::Test {
 protected:
  // Seeds through a connection of its own before any server exists; each test gets a new fixture
  // and so a new one-node cluster.
  void SetUp() override {
    auto connection = cluster::TClusterConnection::Connect(cluster_.Addresses(), host::kClusterDatabaseName);
    connection->ExecScript(kSeed);
  }
  void TearDown() override { db::ServeConnectionsFrom(nullptr); }

  // Points the database layer at the cluster before building the server. leaderWait goes to the
  // cluster's address list, and the no-leader test passes 300 ms instead of the 20 s default.
  std::unique_ptr<TTestServer> ClusterServer(std::chrono::milliseconds leaderWait = std::chrono::seconds(20)) {
    db::ServeConnectionsFrom(std::make_shared<host::TClusterDatabase>(cluster_.Addresses(leaderWait)));
    TTestServerOptions options;
    // A file path is still set, although the connections come from the cluster.
    options.DatabaseFile = folder_.File("unused.db3");
    return std::make_unique<TTestServer>(options);
  }

  // Reads straight from the cluster rather than through the server, and renders each cell as text:
  // NULL as "NULL", integers in decimal, and every other type by its bytes.
  std::vector<std::vector<std::string>> ClusterRows(const std::string& sql) {
    auto connection = cluster::TClusterConnection::Connect(cluster_.Addresses(), host::kClusterDatabaseName);
    const cluster::TWireRows rows = connection->Query(sql, {});
    std::vector<std::vector<std::string>> text;
    for (std::size_t r = 0; r < rows.rowCount; ++r) {
      text.emplace_back();
      for (std::size_t c = 0; c < rows.columns.size(); ++c) {
        // Cells are stored row by row: with 5 columns, row 1 column 2 is at 1 × 5 + 2 = 7.
        const cluster::TWireValue& value = rows.cells[r * rows.columns.size() + c];
        switch (value.type) {
          case cluster::TWireValue::EType::Null: text.back().push_back("NULL"); break;
          case cluster::TWireValue::EType::Integer: text.back().push_back(std::to_string(value.integer)); break;
          default: text.back().push_back(value.bytes); break;
        }
      }
    }
    return text;
  }

  TTempFolder folder_;
  TDqliteCluster cluster_{1};
};

TEST_F(ClusterDataHttpTest, TheDocumentsAnswerTheSameBytesAsOnAFile) {
  std::vector<TReply> onFile;
  {
    // The file run sits in its own block, so its server is gone before the cluster server is
    // built.
    TTestDatabase file(folder_.File("Mydata.db3"));
    file.Exec(kSeed);
    TTestServerOptions options;
    options.DatabaseFile = folder_.File("Mydata.db3");
    TTestServer server(options);
    onFile = RunRequests(server);
  }
  std::unique_ptr<TTestServer> server = ClusterServer();
  const std::vector<TReply> onCluster = RunRequests(*server);
  // The sizes are asserted first, so the indexed loop below cannot read past either vector.
  ASSERT_EQ(onCluster.size(), onFile.size());
  for (std::size_t i = 0; i < onFile.size(); ++i) {
    EXPECT_EQ(onCluster[i].status, onFile[i].status) << kRequests[i].target << " " << kRequests[i].body;
    EXPECT_EQ(onCluster[i].body, onFile[i].body) << kRequests[i].target << " " << kRequests[i].body;
  }
  // The changes were acknowledged, so that the reads after them show them.
  EXPECT_EQ(onCluster[9].body, "完成！");
}

TEST_F(ClusterDataHttpTest, ChangesAreRecordedWithTheirImagesAndUndoRestoresThemExactly) {
  std::unique_ptr<TTestServer> server = ClusterServer();
  THttpTestClient browser = server->Client();
  browser.StartSession();
  ASSERT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");
  // Quoting the values and adding typeof makes a real that came back as text or integer, or a
  // changed NULL, show up in the comparison.
  const char* dump = "select codeID, quote(p_name), quote(num1), typeof(num1), quote(num2) from product order by codeID";
  const auto before = ClusterRows(dump);

  ASSERT_EQ(browser.Get("/GridData.php?Action=update&id=C01&Rowdata=C01,A1001,Pear,3.25,4").Body, "完成！");
  ASSERT_EQ(browser.Get("/GridData.php?Action=delete&id=C05").Body, "完成！");
  // Both changes must have reached the cluster before the undos are tried.
  EXPECT_NE(ClusterRows(dump), before);
  const std::string history = browser.Get("/History.php").Body;
  EXPECT_NE(history.find("\"total\":2"), std::string::npos) << history;
  EXPECT_NE(history.find("苹果"), std::string::npos) << history;  // C01's before-image

  // Newest first: the delete, then the update.
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=2").Status, 200);
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 200);
  EXPECT_EQ(ClusterRows(dump), before);
  // Nothing of the capture is left behind, and the undos are entries too.
  EXPECT_EQ(ClusterRows("select count(*) from _vintrel_captured_row").at(0).at(0), "0");
  // Four entries: the update, the delete and the two undos.
  EXPECT_EQ(ClusterRows("select count(*) from _vintrel_entry").at(0).at(0), "4");
}

TEST_F(ClusterDataHttpTest, AnUndoThatWouldBreakTheTreeIsRefusedAsOnAFile) {
  std::unique_ptr<TTestServer> server = ClusterServer();
  THttpTestClient browser = server->Client();
  browser.StartSession();
  ASSERT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A100101").Status, 200);  // entry 1
  ASSERT_EQ(browser.Get("/TreeData.php?Action=Del&ID=A1001").Status, 200);    // entry 2
  // Entry 1 would restore A100101 while its parent A1001 is still deleted, so it is refused with
  // 409; once entry 2 is undone, the same undo goes through.
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 409);
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=2").Status, 200);
  EXPECT_EQ(browser.Post("/History.php", "Action=undo&id=1").Status, 200);
  EXPECT_EQ(ClusterRows("select id from Tree order by id"),
            (std::vector<std::vector<std::string>>{{"A10"}, {"A1001"}, {"A100101"}, {"A11"}}));
}

TEST_F(ClusterDataHttpTest, WithoutALeaderADocumentAnswers503AndNothingIsDone) {
  // A short leader wait keeps the 503 replies below quick.
  std::unique_ptr<TTestServer> server = ClusterServer(std::chrono::milliseconds(300));
  THttpTestClient browser = server->Client();
  browser.StartSession();
  ASSERT_EQ(browser.Post("/Login.php", "username=admin&passw=pa+ss%26w%C3%B6rd").Body, "1");
  // Stopping the only node leaves the cluster without a leader; the sign-in above was made while
  // it still had one.
  cluster_.Node(0).Stop();
  for (const char* target : {"/GridData.php?Action=Q_ID&id=A1001&page=1&rows=10",
                             "/GridData.php?Action=update&id=C01&Rowdata=C01,A1001,Pear,3.25,4"}) {
    const THttpResponse reply = browser.Get(target);
    EXPECT_EQ(reply.Status, 503) << target;
    EXPECT_NE(reply.Body.find(dispatch::EscapeErrorText("The database cluster has no leader; try again.")),
              std::string::npos)
        << reply.Body;
  }
  // The history's script reads JSON, with the same status.
  const THttpResponse history = browser.Get("/History.php");
  EXPECT_EQ(history.Status, 503);
  EXPECT_EQ(history.Body, R"({"error":"The database cluster has no leader; try again."})");
}

}  // namespace
}  // namespace vintrel::testing
