// The transfer codes at the store's interface on both stores. The purge of ended codes: codes used
// or expired more than the keeping time ago go, at most a given number per call; younger ones
// stay, so that a late redeem still finds them "used" or "expired". SQLite's clock is the caller's
// (a virtual one here); PostgreSQL's is the database's, so its codes are aged through SQL.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cctype>
#include <memory>
#include <string>

#include "server/postgres_instance.h"
#include "storage.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::PostgresInstance;
using velmora::testing::TempDir;

constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kNow = 2'000'000'000;  // the virtual clock's "now"
constexpr std::int64_t kKeep = 30 * kDay;
constexpr int kMaxFailures = 5;

class TransferPurgeTest : public testing::TestWithParam<std::string> {
 protected:
  // The PostgreSQL instance is shared by the suite's tests and started by the first one that needs
  // it, so it is deleted here and not in each test's tear-down.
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
      std::string name = "purge_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      url = postgres->createDatabase(name, &error);
      ASSERT_FALSE(url.empty()) << error;
      store = openPostgresStorage(url, PostgresLimits{}, &error);
    }
    ASSERT_TRUE(store) << error;
  }

  bool onPostgres() const { return GetParam() == "postgres"; }

  // A code of a member of its own (a member's new code would replace its open one). On PostgreSQL
  // it is made now on the database's clock, with the same lifetime; age() moves it back.
  std::string issue(const std::string& name, std::int64_t createdAt, std::int64_t expiresAt) {
    std::int64_t member = 0;
    EXPECT_EQ(store->createMember({"keys-" + name, "1.0.0", createdAt}, &member), StoreStatus::ok);
    std::string digest = "code-" + name;
    EXPECT_EQ(store->createTransfer({digest, member, "pbkdf2-sha256$1$00$00", "state", createdAt, expiresAt}),
              StoreStatus::ok);
    return digest;
  }
  void use(const std::string& digest, std::int64_t at) {
    std::int64_t id = 0;
    ASSERT_EQ(store->redeemTransfer(digest, at, {"keys-new-" + digest, "1.0.0", at}, "", &id),
              StoreStatus::ok);
  }
  // PostgreSQL: makes the code's times what they would be had it been made at `createdAt` (and
  // used at `usedAt`, 0: unused) on a clock whose now is kNow.
  void age(const std::string& digest, std::int64_t createdAt, std::int64_t usedAt = 0) {
    if (!onPostgres()) return;
    const std::string ago = std::to_string(kNow - createdAt);
    std::string text = "UPDATE transfers SET created_at = created_at - " + ago + ", expires_at = expires_at - " +
                       ago + ", used_at = used_at - " + std::to_string(usedAt ? kNow - usedAt : 0) +
                       " WHERE code_digest = '" + digest + "'::bytea";
    PGconn* conn = PQconnectdb(url.c_str());
    PGresult* r = PQexec(conn, text.c_str());
    EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQresultErrorMessage(r);
    EXPECT_STREQ(PQcmdTuples(r), "1") << digest;
    PQclear(r);
    PQfinish(conn);
  }
  int purge(int limit) {
    int removed = -1;
    EXPECT_EQ(store->purgeTransfers(kNow, kKeep, limit, &removed), StoreStatus::ok);
    return removed;
  }
  StoreStatus find(const std::string& digest) {
    TransferRecord record;
    return store->findTransfer(digest, &record);
  }

  static PostgresInstance* postgres;
  TempDir dir;
  std::string url;  // PostgreSQL only
  std::unique_ptr<Storage> store;
};

PostgresInstance* TransferPurgeTest::postgres = nullptr;

TEST_P(TransferPurgeTest, DeletesOnlyCodesThatEndedLongerAgoThanTheKeepingTime) {
  const struct {
    const char* name;
    std::int64_t createdAt, expiresAt;
    std::int64_t usedAt;  // 0: never used
    int failures;
    bool purged;
  } cases[] = {
      {"used 31 days ago", kNow - 40 * kDay, kNow + 50 * kDay, kNow - 31 * kDay, 0, true},
      // On PostgreSQL the database's clock runs on while the test does: a few seconds' margin.
      {"used 30 days ago to the second", kNow - 40 * kDay, kNow + 50 * kDay, kNow - kKeep + (onPostgres() ? 5 : 0),
       0, false},
      {"used 29 days ago", kNow - 40 * kDay, kNow + 50 * kDay, kNow - 29 * kDay, 0, false},
      {"expired unused 31 days ago", kNow - 121 * kDay, kNow - 31 * kDay, 0, 0, true},
      {"expired unused 29 days ago", kNow - 119 * kDay, kNow - 29 * kDay, 0, 0, false},
      {"locked, expired 31 days ago", kNow - 121 * kDay, kNow - 31 * kDay, 0, kMaxFailures, true},
      {"locked, not expired", kNow - 10 * kDay, kNow + 80 * kDay, 0, kMaxFailures, false},
      {"open", kNow - kDay, kNow + 89 * kDay, 0, 0, false},
  };
  int expectedRemoved = 0;
  for (const auto& c : cases) {
    std::string digest = issue(c.name, c.createdAt, c.expiresAt);
    for (int i = 0; i < c.failures; ++i) {
      TransferRecord tried;
      ASSERT_EQ(store->reserveTransferTry(digest, c.createdAt, kMaxFailures, &tried), StoreStatus::ok);
    }
    if (c.usedAt) use(digest, c.usedAt);
    age(digest, c.createdAt, c.usedAt);
    expectedRemoved += c.purged;
  }
  EXPECT_EQ(purge(16), expectedRemoved);
  for (const auto& c : cases) {
    EXPECT_EQ(find(std::string("code-") + c.name), c.purged ? StoreStatus::notFound : StoreStatus::ok) << c.name;
  }
  // What stays reads as it did: a late redeem of the code used 29 days ago still hears "used".
  TransferRecord late;
  ASSERT_EQ(store->findTransfer("code-used 29 days ago", &late), StoreStatus::ok);
  EXPECT_TRUE(late.used);
  EXPECT_EQ(purge(16), 0);
}

TEST_P(TransferPurgeTest, DeletesAtMostTheLimitPerCall) {
  for (int i = 0; i < 5; ++i) {
    const std::int64_t createdAt = kNow - 200 * kDay;
    age(issue("old" + std::to_string(i), createdAt, createdAt + 90 * kDay), createdAt);
  }
  std::string open = issue("open", kNow, kNow + 90 * kDay);
  EXPECT_EQ(purge(2), 2);
  EXPECT_EQ(purge(2), 2);
  EXPECT_EQ(purge(2), 1);
  EXPECT_EQ(purge(2), 0);
  EXPECT_EQ(find(open), StoreStatus::ok);
}

// The rules the store keeps by itself, whatever the protocol checked before: a member holds one
// live code, a redeem retires it, and a retired member is given no code.
TEST_P(TransferPurgeTest, AMemberHoldsOneLiveCodeAndARetiredOneNone) {
  std::int64_t member = 0;
  ASSERT_EQ(store->createMember({"keys-m", "1.0.0", kNow}, &member), StoreStatus::ok);
  auto code = [&](const std::string& digest) {
    return store->createTransfer({digest, member, "pbkdf2-sha256$1$00$00", "state", kNow, kNow + 90 * kDay});
  };
  ASSERT_EQ(code("first"), StoreStatus::ok);
  ASSERT_EQ(code("second"), StoreStatus::ok);
  EXPECT_EQ(find("first"), StoreStatus::notFound) << "replaced";
  std::int64_t next = 0;
  EXPECT_EQ(store->redeemTransfer("first", kNow, {"keys-n", "1.0.0", kNow}, "", &next),
            StoreStatus::notFound);
  ASSERT_EQ(store->redeemTransfer("second", kNow, {"keys-n", "1.0.0", kNow}, "", &next), StoreStatus::ok);
  MemberRecord old;
  ASSERT_EQ(store->findMember(member, &old), StoreStatus::ok);
  EXPECT_TRUE(old.retired);
  EXPECT_EQ(code("third"), StoreStatus::refused);
  EXPECT_EQ(find("third"), StoreStatus::notFound);
  EXPECT_EQ(store->redeemTransfer("second", kNow, {"keys-o", "1.0.0", kNow}, "", &next), StoreStatus::refused)
      << "used";
  TransferRecord tried;
  EXPECT_EQ(store->reserveTransferTry("second", kNow, kMaxFailures, &tried), StoreStatus::refused);
  EXPECT_TRUE(tried.used);
}

INSTANTIATE_TEST_SUITE_P(Stores, TransferPurgeTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
