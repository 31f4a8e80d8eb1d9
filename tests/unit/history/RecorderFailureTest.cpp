#include "history/ChangeRecorder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/FDConnection.h"
#include "db/FDException.h"
#include "db/RemoteDatabase.h"

namespace vintrel::history {
namespace {

// A database elsewhere whose history is in place, but whose leader goes
// away just before the change's transaction begins (or just after, at the
// history's version check): that statement fails as the failure of
// `TFailure`, nothing done.
template <typename TFailure, bool kAfterBegin>
class TLeaderGoneAtBegin : public db::TRemoteDatabase {
  class TSession : public db::TRemoteSession {
   public:
    // Every question (is the history ready?) is answered yes.
    db::TRemoteRows Query(std::string_view, const std::vector<db::TRemoteValue>&) override {
      if (begun_) throw TFailure("the leader went away");
      db::TRemoteValue yes;
      yes.type = db::EValueType::Integer;
      yes.integer = 1;
      return {{"ready"}, {yes}, 1};
    }
    void Exec(std::string_view sql, const std::vector<db::TRemoteValue>&) override { ExecScript(sql); }
    void ExecScript(std::string_view sql) override {
      if (!sql.starts_with("begin")) return;
      if (!kAfterBegin) throw TFailure("the leader went away");
      begun_ = true;
    }
    bool InTransaction() const override { return false; }
    std::int64_t LastInsertRowId() const override { return 0; }

   private:
    bool begun_ = false;
  };

 public:
  std::unique_ptr<db::TRemoteSession> OpenSession() override { return std::make_unique<TSession>(); }
};

template <typename TFailure, bool kAfterBegin>
struct TFailurePoint {
  using Failure = TFailure;
  static constexpr bool kAfter = kAfterBegin;
};

template <typename TPoint>
class RecorderFailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db::ServeConnectionsFrom(
        std::make_shared<TLeaderGoneAtBegin<typename TPoint::Failure, TPoint::kAfter>>());
  }
  void TearDown() override { db::ServeConnectionsFrom(nullptr); }
};

using Failures = ::testing::Types<TFailurePoint<db::EDatabaseUnavailable, false>, TFailurePoint<db::EOutcomeUnknown, false>,
                                  TFailurePoint<db::EDatabaseUnavailable, true>, TFailurePoint<db::EOutcomeUnknown, true>>;
TYPED_TEST_SUITE(RecorderFailureTest, Failures);

// The documents answer a cluster without a leader with 503 and a lost
// answer as "outcome unknown" by the failure's type: a change that fails
// at its very start keeps it.
TYPED_TEST(RecorderFailureTest, AFailedBeginKeepsTheKindOfItsFailure) {
  db::TFDConnection connection;
  TChangeRecorder recorder(connection);
  EXPECT_THROW(recorder.Begin(), typename TypeParam::Failure);
}

}  // namespace
}  // namespace vintrel::history
