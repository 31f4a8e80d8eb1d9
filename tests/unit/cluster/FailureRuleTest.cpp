// The failure rule of TClusterConnection, driven through a fake node that
// closes the connection after a request, stays silent, or answers any
// failure code: which kind each case gets, and whether the connection is
// broken afterwards.
#include <chrono>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/ClusterClient.h"
#include "cluster/TcpStream.h"
#include "unit/cluster/FakeNode.h"

namespace vintrel::cluster {
namespace {

using namespace std::chrono_literals;
using EKind = EClusterError::EKind;
using testing::TFakeNode;
using testing::TReaction;

// Builds a cluster list holding only the fake's address, with a 5 s leader wait and a reply wait
// the caller may shorten; the silent-node test passes 200 ms so its request fails quickly.
TClusterAddresses At(const TFakeNode& node, std::chrono::milliseconds replyWait = 5s) {
  TClusterAddresses cluster;
  cluster.nodes = {node.Address()};
  cluster.leaderWait = 5s;
  cluster.replyWait = replyWait;
  return cluster;
}

// Runs `before` (each answered), then `last`, which gets `reaction`; returns
// the kind of the error it raised and the connection's state after.
struct TOutcome {
  // Kind, code and message come from the caught EClusterError, and broken is read just after the
  // catch, so it shows the state the failure left behind.
  EKind kind;
  int code;
  std::string message;
  bool broken;
};

enum class ECall { Exec, Query, Script };

// The fake matches on exact SQL text, so only a request whose text equals `last` gets `reaction`;
// a `before` statement with the same text would get it too. If nothing throws, ADD_FAILURE fails
// the test and a placeholder outcome is returned.
TOutcome RunAgainstFake(const std::vector<std::string>& before, const std::string& last, ECall call, TReaction reaction,
             std::chrono::milliseconds replyWait = 5s) {
  TFakeNode node([&](std::uint8_t type, const std::string& sql) {
    if (sql == last) return reaction;
    // A query request (type 9) whose text is not `last` is answered with a type 7 message instead
    // of a result; every other request gets ResultMessage with both counts at 0.
    if (type == 9) return TReaction::Answer(testing::Message(7, testing::Word(1) + testing::Text("x") + testing::Word(~0ull)));
    return TReaction::Answer(testing::ResultMessage());
  });
  auto connection = TClusterConnection::Connect(At(node, replyWait), "db");
  // Each earlier statement succeeds, so the connection has seen any begin, commit or savepoint
  // among them before `last` is sent.
  for (const std::string& sql : before) connection->Exec(sql, {});
  try {
    switch (call) {
      case ECall::Exec: connection->Exec(last, {}); break;
      case ECall::Query: connection->Query(last, {}); break;
      case ECall::Script: connection->ExecScript(last); break;
    }
  } catch (const EClusterError& error) {
    return {error.Kind(), error.Code(), error.what(), connection->Broken()};
  }
  ADD_FAILURE() << last << " succeeded";
  return {EKind::Sql, 0, "", false};
}

// Every case closes the connection right after `last`, so each must end broken and only the kind
// differs. A write outside a transaction, a commit, a release of the only savepoint, and a script
// even after begin get OutcomeUnknown; reads, begin, rollback and a write inside begin get
// NoLeader. The kind follows the text, not the entry point: an update sent with Query is
// OutcomeUnknown, while a select sent with Exec is NoLeader.
TEST(FailureRuleTest, ALostAnswerIsUnknownOnlyWhereTheStatementCouldHaveCommitted) {
  struct TCase {
    std::vector<std::string> before;
    std::string last;
    ECall call;
    EKind expected;
  };
  const TCase cases[] = {
      {{}, "insert into t values(1)", ECall::Exec, EKind::OutcomeUnknown},
      {{}, "update t set a = 2", ECall::Query, EKind::OutcomeUnknown},
      {{}, "select * from t", ECall::Query, EKind::NoLeader},
      {{}, "select * from t", ECall::Exec, EKind::NoLeader},
      {{}, "begin", ECall::Exec, EKind::NoLeader},
      {{"begin"}, "insert into t values(1)", ECall::Exec, EKind::NoLeader},
      {{"begin", "insert into t values(1)"}, "commit", ECall::Exec, EKind::OutcomeUnknown},
      {{"begin", "insert into t values(1)"}, "rollback", ECall::Exec, EKind::NoLeader},
      {{"begin", "commit"}, "delete from t", ECall::Exec, EKind::OutcomeUnknown},
      {{"savepoint a"}, "release a", ECall::Exec, EKind::OutcomeUnknown},
      {{"begin"}, "create table u(a); insert into u values(1)", ECall::Script, EKind::OutcomeUnknown},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.last);
    const TOutcome outcome = RunAgainstFake(c.before, c.last, c.call, TReaction::Close());
    EXPECT_EQ(outcome.kind, c.expected) << outcome.message;
    EXPECT_TRUE(outcome.broken);
  }
}

// Silent keeps the connection open but never answers, so with a 200 ms reply wait the insert must
// fail on its own timer, and the message must name that wait.
TEST(FailureRuleTest, ANodeThatStopsAnsweringCannotHoldARequest) {
  const TOutcome outcome = RunAgainstFake({}, "insert into t values(1)", ECall::Exec, TReaction::Silent(), 200ms);
  EXPECT_EQ(outcome.kind, EKind::OutcomeUnknown);
  EXPECT_NE(outcome.message.find("within 200 ms"), std::string::npos) << outcome.message;
  EXPECT_TRUE(outcome.broken);
}

// Busy and SQL failures leave the connection usable, while not-leader, barrier and leadership-lost
// answers break it. Barrier text gives NoLeader whatever the code, even code 1. Leadership lost
// splits like a lost answer: OutcomeUnknown on a write or commit outside a transaction, NoLeader
// on a write inside begin.
TEST(FailureRuleTest, FailureCodesMapToTheirKinds) {
  struct TCase {
    const char* name;
    std::vector<std::string> before;
    std::string last;
    std::uint64_t code;
    const char* text;
    EKind expected;
    const char* message;
    bool broken;
  };
  const TCase cases[] = {
      {"busy", {}, "insert into t values(1)", 5, "database is locked", EKind::Busy, "database is locked", false},
      {"busy snapshot", {}, "insert into t values(1)", 517, "database is locked", EKind::Busy, "database is locked",
       false},
      {"checkpoint", {}, "insert into t values(1)", 5, "checkpoint in progress", EKind::Busy, "database is locked",
       false},
      {"constraint", {}, "insert into t values(1)", 1555, "UNIQUE constraint failed: t.a", EKind::Sql,
       "UNIQUE constraint failed: t.a", false},
      {"not leader", {}, "insert into t values(1)", 10250, "not leader", EKind::NoLeader, nullptr, true},
      {"leadership lost on a write", {}, "insert into t values(1)", 10506, "disk I/O error", EKind::OutcomeUnknown,
       nullptr, true},
      {"leadership lost on a commit", {"begin"}, "commit", 10506, "disk I/O error", EKind::OutcomeUnknown, nullptr,
       true},
      {"leadership lost inside a transaction", {"begin"}, "insert into t values(1)", 10506, "disk I/O error",
       EKind::NoLeader, nullptr, true},
      {"barrier", {}, "insert into t values(1)", 10506, "barrier error", EKind::NoLeader, nullptr, true},
      {"barrier, other cause", {}, "insert into t values(1)", 1, "barrier error", EKind::NoLeader, nullptr, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TOutcome outcome =
        RunAgainstFake(c.before, c.last, ECall::Exec, TReaction::Answer(testing::FailureMessage(c.code, c.text)));
    EXPECT_EQ(outcome.kind, c.expected) << outcome.message;
    EXPECT_EQ(outcome.code, static_cast<int>(c.code));
    // A null message leaves the text unchecked; where it is set it need not match the node's text,
    // as in the checkpoint case, whose text comes back as database is locked.
    if (c.message != nullptr) {
      EXPECT_EQ(outcome.message, c.message);
    }
    EXPECT_EQ(outcome.broken, c.broken);
  }
}

// A result body of one word where two are expected, and a reply of type 8, both give Protocol and
// leave the connection broken.
TEST(FailureRuleTest, AnAnswerThatIsNotTheProtocolBreaksTheConnection) {
  const TOutcome shortResult =
      RunAgainstFake({}, "insert into t values(1)", ECall::Exec, TReaction::Answer(testing::Message(6, testing::Word(1))));
  EXPECT_EQ(shortResult.kind, EKind::Protocol) << shortResult.message;
  EXPECT_TRUE(shortResult.broken);
  const TOutcome wrongType =
      RunAgainstFake({}, "insert into t values(1)", ECall::Exec, TReaction::Answer(testing::Message(8, testing::Word(0))));
  EXPECT_EQ(wrongType.kind, EKind::Protocol) << wrongType.message;
  EXPECT_TRUE(wrongType.broken);
}

// Once the fake closes on drop, the connection is broken, and a later insert must be refused with
// NoLeader, the kind given above to requests that cannot have taken effect.
TEST(FailureRuleTest, ABrokenConnectionRefusesFurtherRequestsAsNothingDone) {
  TFakeNode node([](std::uint8_t, const std::string& sql) {
    return sql == "drop" ? TReaction::Close() : TReaction::Answer(testing::ResultMessage());
  });
  auto connection = TClusterConnection::Connect(At(node), "db");
  EXPECT_THROW(connection->Exec("drop", {}), EClusterError);
  ASSERT_TRUE(connection->Broken());
  try {
    connection->Exec("insert into t values(1)", {});
    ADD_FAILURE() << "ran on a broken connection";
  } catch (const EClusterError& error) {
    EXPECT_EQ(error.Kind(), EKind::NoLeader) << error.what();
  }
}

TEST(FailureRuleTest, ACommitOnAConnectionTheNodeHadClosedIsKnownUndone) {
  TFakeNode node([](std::uint8_t, const std::string&) { return TReaction::Answer(testing::ResultMessage()); });
  auto connection = TClusterConnection::Connect(At(node), "db");
  connection->Exec("begin", {});
  connection->Exec("insert into t values(1)", {});
  // A probe opened after the connection is closed after it: once the probe
  // sees its end, the connection's end has arrived too (loopback keeps the
  // order). Broken() is not asked, so the commit itself must notice.
  TTcpStream probe = TTcpStream::Connect(node.Address(), 5s);
  while (node.Connections() < 2) std::this_thread::yield();
  node.DropConnections();
  while (!probe.PeerClosedOrSpoke()) std::this_thread::yield();
  try {
    connection->Exec("commit", {});
    ADD_FAILURE() << "committed";
  } catch (const EClusterError& error) {
    // The expected kind is NoLeader, not the OutcomeUnknown that a lost commit answer gets above,
    // because the close has already arrived when the commit starts.
    EXPECT_EQ(error.Kind(), EKind::NoLeader) << error.what();
  }
}

// No request follows the drop, so Broken() alone must notice the close; the wait loop has no limit
// of its own.
TEST(FailureRuleTest, AnIdleConnectionWhosePeerClosedIsBroken) {
  TFakeNode node([](std::uint8_t, const std::string&) { return TReaction::Answer(testing::ResultMessage()); });
  auto connection = TClusterConnection::Connect(At(node), "db");
  connection->Exec("insert into t values(1)", {});
  EXPECT_FALSE(connection->Broken());
  node.DropConnections();
  // The close reaches this side asynchronously: wait for it.
  while (!connection->Broken()) std::this_thread::yield();
}

// AddNode and ClusterNodes keep the same rule: busy gives Busy, a refusal gives Sql with the
// node's text, a lost answer is OutcomeUnknown for the change but NoLeader for the read, and a
// node that only answers not leader gives NoLeader once the 300 ms leader wait is spent.
TEST(FailureRuleTest, TheClustersOwnRequestsFollowTheRuleToo) {
  struct TCase {
    const char* name;
    std::function<void(const TClusterAddresses&)> request;
    TReaction reaction;
    EKind expected;
    const char* message;
  };
  const auto add = [](const TClusterAddresses& cluster) { AddNode(cluster, 2, "127.0.0.1:2"); };
  const auto nodes = [](const TClusterAddresses& cluster) { ClusterNodes(cluster); };
  const TCase cases[] = {
      {"a change already in progress", add,
       TReaction::Answer(testing::FailureMessage(5, "a configuration change is already in progress")), EKind::Busy,
       "a configuration change is already in progress"},
      {"refused", add, TReaction::Answer(testing::FailureMessage(1, "server ID already in use")), EKind::Sql,
       "server ID already in use"},
      {"a change whose answer is lost", add, TReaction::Close(), EKind::OutcomeUnknown, nullptr},
      {"a read whose answer is lost", nodes, TReaction::Close(), EKind::NoLeader, nullptr},
      {"a node that never leads", add, TReaction::Answer(testing::FailureMessage(10250, "not leader")),
       EKind::NoLeader, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every request that reaches the lambda gets the case's reaction whatever its type; requests
    // other than exec and query arrive with empty SQL text.
    TFakeNode node([&](std::uint8_t, const std::string&) { return c.reaction; });
    TClusterAddresses cluster = At(node);
    cluster.leaderWait = 300ms;
    try {
      c.request(cluster);
      ADD_FAILURE() << "succeeded";
    } catch (const EClusterError& error) {
      EXPECT_EQ(error.Kind(), c.expected) << error.what();
      if (c.message != nullptr) {
        EXPECT_STREQ(error.what(), c.message);
      }
    }
  }
}

}  // namespace
}  // namespace vintrel::cluster
