// Issue and redeem of one member's game racing at the store's interface, on both stores (on
// PostgreSQL through two pooled connections): released together, many rounds, the invariant
// checked. Either the issue comes first (its new code replaces the one being redeemed, which then
// is unknown) or the redeem does (the member is retired and gets no code): never both, or the
// retired game would hold a live code that moves it to a second new phone.
#include <gtest/gtest.h>

#include <barrier>
#include <cctype>
#include <memory>
#include <string>
#include <thread>

#include "server/postgres_instance.h"
#include "storage.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::PostgresInstance;
using velmora::testing::TempDir;

constexpr std::int64_t kNow = 2'000'000'000;
constexpr int kRounds = 150;

class StoreRaceTest : public testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() {
    delete postgres;
    postgres = nullptr;
  }

  void SetUp() override {
    std::string error;
    if (GetParam() == "sqlite") {
      store = openSqliteStorage(dir.path() / "data", &error);
    } else {
      if (!postgres) {
        postgres = new PostgresInstance;
        if (!postgres->start(&error)) FAIL() << "PostgreSQL did not start: " << error;
      }
      static int runs = 0;
      std::string name = "race" + std::to_string(++runs);
      std::string url = postgres->createDatabase(name, &error);
      ASSERT_FALSE(url.empty()) << error;
      store = openPostgresStorage(url, PostgresLimits{.connections = 2}, &error);
    }
    ASSERT_TRUE(store) << error;
  }

  static PostgresInstance* postgres;
  TempDir dir;
  std::unique_ptr<Storage> store;
};

PostgresInstance* StoreRaceTest::postgres = nullptr;

TEST_P(StoreRaceTest, AnIssueAndARedeemOfOneMemberNeverBothSucceed) {
  int redeemsFirst = 0, issuesFirst = 0;
  for (int round = 0; round < kRounds; ++round) {
    const std::string r = std::to_string(round);
    std::int64_t member = 0;
    ASSERT_EQ(store->createMember({"keys-" + r, "1.0.0", kNow, kNow}, &member), StoreStatus::ok);
    ASSERT_EQ(
        store->createTransfer({"held-" + r, member, "pbkdf2-sha256$1$00$00", "state", kNow, kNow + 1000}),
        StoreStatus::ok);
    StoreStatus redeemed = StoreStatus::failed, issued = StoreStatus::failed;
    std::barrier start(2);
    std::thread redeemer([&] {
      start.arrive_and_wait();
      std::int64_t id = 0;
      redeemed =
          store->redeemTransfer("held-" + r, kNow + 1, {"keys-new-" + r, "1.0.0", kNow + 1, kNow + 1}, "", &id);
    });
    std::thread issuer([&] {
      start.arrive_and_wait();
      issued = store->createTransfer(
          {"new-" + r, member, "pbkdf2-sha256$1$00$00", "state", kNow + 1, kNow + 1000});
    });
    redeemer.join();
    issuer.join();
    ASSERT_FALSE(redeemed == StoreStatus::ok && issued == StoreStatus::ok)
        << "round " << round << ": the redeemed member was given a new code";
    if (redeemed == StoreStatus::ok) {
      EXPECT_EQ(issued, StoreStatus::refused) << "round " << round;
      ++redeemsFirst;
    } else {
      EXPECT_EQ(issued, StoreStatus::ok) << "round " << round;
      EXPECT_EQ(redeemed, StoreStatus::notFound) << "round " << round << ": the code was replaced";
      ++issuesFirst;
    }
    TransferRecord code;
    MemberRecord record;
    ASSERT_EQ(store->findMember(member, &record), StoreStatus::ok);
    if (record.retired) {
      EXPECT_EQ(store->findTransfer("new-" + r, &code), StoreStatus::notFound) << round;
    }
  }
  std::printf("[ %d rounds: the redeem first in %d, the issue first in %d ]\n", kRounds, redeemsFirst,
              issuesFirst);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreRaceTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
