// The pool's rules on connections that stand in for real ones: reuse,
// the bound on idle connections, what is not taken back, and many threads
// at once.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/ConnectionPool.h"

namespace vintrel::cluster {
namespace {

class TStandIn final : public TClusterConnection {
 public:
  TStandIn(std::string address, int serial) : address_(std::move(address)), serial_(serial) {}
  TExecResult Exec(std::string_view, const std::vector<TWireValue>&) override { return {}; }
  TWireRows Query(std::string_view, const std::vector<TWireValue>&) override { return {}; }
  void ExecScript(std::string_view) override {}
  bool Broken() const override { return broken; }
  bool InTransaction() const override { return inTransaction; }
  const std::string& Address() const override { return address_; }
  int Serial() const { return serial_; }

  bool broken = false;
  bool inTransaction = false;

 private:
  std::string address_;
  int serial_;
};

// Makes stand-ins at `leader` (changeable), numbered in order.
struct TFactory {
  std::atomic<int> made{0};
  std::string leader = "a:1";
  TConnectionPool::TConnect Connect() {
    return [this] { return std::make_unique<TStandIn>(leader, made++); };
  }
};

TStandIn& StandIn(const TConnectionPool::TLease& lease) { return dynamic_cast<TStandIn&>(*lease); }

TEST(ConnectionPoolTest, AReturnedConnectionIsHandedOutAgain) {
  TFactory factory;
  TConnectionPool pool(factory.Connect(), 4);
  int first = 0;
  {
    auto lease = pool.Acquire();
    first = StandIn(lease).Serial();
    EXPECT_EQ(pool.IdleCount(), 0u);
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  auto again = pool.Acquire();
  EXPECT_EQ(StandIn(again).Serial(), first);
  EXPECT_EQ(factory.made, 1);
  // A moved lease gives back once.
  auto moved = std::move(again);
  { auto sink = std::move(moved); }
  EXPECT_EQ(pool.IdleCount(), 1u);
}

TEST(ConnectionPoolTest, IdleConnectionsAreBounded) {
  TFactory factory;
  TConnectionPool pool(factory.Connect(), 2);
  {
    std::vector<TConnectionPool::TLease> leases;
    for (int i = 0; i < 5; ++i) leases.push_back(pool.Acquire());
  }
  EXPECT_EQ(factory.made, 5);
  EXPECT_EQ(pool.IdleCount(), 2u);
}

TEST(ConnectionPoolTest, BrokenConnectionsAndOpenTransactionsAreNotTakenBack) {
  TFactory factory;
  TConnectionPool pool(factory.Connect(), 8);
  {
    auto inTransaction = pool.Acquire();
    StandIn(inTransaction).inTransaction = true;
  }
  EXPECT_EQ(pool.IdleCount(), 0u);
  {
    auto broken = pool.Acquire();  // given back last
    auto a = pool.Acquire();
    auto b = pool.Acquire();
    StandIn(broken).broken = true;
  }
  // It came back broken: it and the idle ones to its leader are gone.
  EXPECT_EQ(pool.IdleCount(), 0u);

  // One that broke while idle (its peer closed) is passed over.
  TStandIn* idle = nullptr;
  {
    auto lease = pool.Acquire();
    idle = &StandIn(lease);
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  const int idleSerial = idle->Serial();
  idle->broken = true;
  auto lease = pool.Acquire();
  EXPECT_NE(StandIn(lease).Serial(), idleSerial);
  EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(ConnectionPoolTest, AConnectionThatBrokeRetiresTheIdleOnesToTheSameLeaderOnly) {
  TFactory factory;
  TConnectionPool pool(factory.Connect(), 8);
  auto oldA = pool.Acquire();
  auto oldB = pool.Acquire();
  factory.leader = "b:2";
  auto fresh = pool.Acquire();
  EXPECT_EQ(fresh->Address(), "b:2");
  oldA = TConnectionPool::TLease(std::move(fresh));  // oldA goes back idle, to a:1
  EXPECT_EQ(pool.IdleCount(), 1u);
  { auto back = std::move(oldA); }  // and the one to b:2
  EXPECT_EQ(pool.IdleCount(), 2u);
  StandIn(oldB).broken = true;
  { auto back = std::move(oldB); }
  EXPECT_EQ(pool.IdleCount(), 1u);
  EXPECT_EQ(pool.Acquire()->Address(), "b:2");
}

TEST(ConnectionPoolTest, ManyThreadsShareThePool) {
  TFactory factory;
  constexpr int kThreads = 8;
  constexpr int kRounds = 500;
  TConnectionPool pool(factory.Connect(), 4);
  std::atomic<int> inUse{0};
  std::atomic<int> maxInUse{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        auto lease = pool.Acquire();
        const int now = ++inUse;
        int seen = maxInUse;
        while (now > seen && !maxInUse.compare_exchange_weak(seen, now)) {
        }
        lease->Exec("select 1", {});
        if ((round + t) % 97 == 0) StandIn(lease).broken = true;
        --inUse;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_LE(pool.IdleCount(), 4u);
  EXPECT_LE(maxInUse, kThreads);
  // Every connection made is either idle, or was dropped for a reason.
  EXPECT_GE(factory.made, static_cast<int>(pool.IdleCount()));
}

}  // namespace
}  // namespace vintrel::cluster
