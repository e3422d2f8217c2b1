// The store's purges on both stores: the per-address budgets go once full
// again, members that never registered go after their time and no other member does, each purge
// removes at most its limit, the sweeper drains a backlog in bounded rounds and requests never
// purge. SQLite's clock is the caller's (a virtual one here); PostgreSQL's is the database's, so its
// cases age the rows through SQL. On PostgreSQL the budget purge is measured at a million rows
// against a thousand.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <string>

#include "server/postgres_instance.h"
#include "storage.h"
#include "store_sweeper.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::PostgresInstance;
using velmora::testing::TempDir;

constexpr std::int64_t kDay = 24 * 3600;
constexpr std::int64_t kNow = 2'000'000'000;  // the virtual clock's "now"
constexpr BudgetRule kRule{1.0, 4.0};         // full 4 s after the last token was taken from it

// One server for the program's cases, stopped and its folder removed at the program's exit (a
// million-row case leaves about a gigabyte in it).
PostgresInstance* sharedPostgres(std::string* error) {
  static std::unique_ptr<PostgresInstance> postgres;
  if (!postgres) {
    auto started = std::make_unique<PostgresInstance>();
    if (!started->start(error)) return nullptr;
    postgres = std::move(started);
  }
  return postgres.get();
}

// One database per case and run: the program may run every case more than once.
std::string databaseName(const std::string& prefix) {
  static int runs = 0;
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + std::to_string(++runs) + "_" + info->name();
  for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '_';
  return name;
}

// Runs SQL on the store; the first column of the first row, or the error.
std::string sql(const std::string& url, const std::string& text) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* r = PQexec(conn, text.c_str());
  std::string out;
  ExecStatusType status = PQresultStatus(r);
  if (status == PGRES_TUPLES_OK && PQntuples(r) > 0) {
    out = PQgetvalue(r, 0, 0);
  } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    out = std::string("error: ") + PQresultErrorMessage(r);
  }
  PQclear(r);
  PQfinish(conn);
  return out;
}

class StorePurgeTest : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    std::string error;
    if (GetParam() == "sqlite") {
      store = openSqliteStorage(dir.path() / "data", &error);
    } else {
      PostgresInstance* postgres = sharedPostgres(&error);
      ASSERT_TRUE(postgres) << "PostgreSQL did not start: " << error;
      url = postgres->createDatabase(databaseName("purge"), &error);
      ASSERT_FALSE(url.empty()) << error;
      store = openPostgresStorage(url, PostgresLimits{.connections = 2}, &error);
    }
    ASSERT_TRUE(store) << error;
  }

  bool onPostgres() const { return GetParam() == "postgres"; }
  void run(const std::string& text) { ASSERT_EQ(sql(url, text), "") << text; }

  // The budgets' clock: SQLite keeps them on the caller's (virtual here); PostgreSQL on the
  // database's, so there time passes by moving every stored budget time back instead.
  bool take(const std::string& group) {
    bool taken = false;
    EXPECT_EQ(store->takeAddressToken("redeem", group, budgetClock, kRule, &taken), StoreStatus::ok);
    return taken;
  }
  void elapse(double seconds) {
    budgetClock += seconds;
    if (onPostgres()) {
      run("UPDATE address_budgets SET updated_at = updated_at - " + std::to_string(seconds) +
          ", full_at = full_at - " + std::to_string(seconds));
    }
  }
  int purgeBudgets(int limit) {
    int removed = -1;
    EXPECT_EQ(store->purgeAddressBudgets(budgetClock, limit, &removed), StoreStatus::ok);
    return removed;
  }

  // The members' and codes' times: SQLite's are the caller's (kNow here); PostgreSQL writes the
  // database's clock, so there a row is made older through SQL.
  std::int64_t member(const std::string& name, std::int64_t ageSeconds, bool registered = false) {
    std::int64_t id = 0;
    const std::int64_t at = kNow - ageSeconds;
    EXPECT_EQ(store->createMember({"keys-" + name, "1.0.0", at, registered ? at : 0}, &id), StoreStatus::ok);
    if (onPostgres()) {
      run("UPDATE members SET created_at = created_at - " + std::to_string(ageSeconds) +
          ", registered_at = registered_at - " + std::to_string(ageSeconds) +
          " WHERE member_id = " + std::to_string(id));
    }
    return id;
  }
  // A code issued `ageSeconds` ago that lives `lifetime` seconds.
  StoreStatus code(const std::string& digest, std::int64_t memberId, std::int64_t ageSeconds,
                   std::int64_t lifetime) {
    const std::int64_t at = kNow - ageSeconds;
    StoreStatus status =
        store->createTransfer({digest, memberId, "pbkdf2-sha256$1$00$00", "state", at, at + lifetime});
    if (onPostgres() && status == StoreStatus::ok) {
      run("UPDATE transfers SET created_at = created_at - " + std::to_string(ageSeconds) +
          ", expires_at = expires_at - " + std::to_string(ageSeconds) + " WHERE code_digest = '" + digest +
          "'::bytea");
    }
    return status;
  }
  int purgeMembers(std::int64_t keepSeconds, int limit) {
    int removed = -1;
    EXPECT_EQ(store->purgeUnregisteredMembers(kNow, keepSeconds, limit, &removed), StoreStatus::ok);
    return removed;
  }

  TempDir dir;
  std::string url;  // PostgreSQL only
  std::unique_ptr<Storage> store;
  double budgetClock = 1000;
};

// A spent bucket that is missing would be a full one: a purge that took it early would hand the
// address its whole burst again.
TEST_P(StorePurgeTest, ABudgetGoesOnlyOnceItIsFullAgain) {
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(take("spent"));
  ASSERT_FALSE(take("spent"));
  ASSERT_TRUE(take("one taken"));
  // The bucket with one token taken is full after 1 s; a store may keep it until 4 s.
  elapse(3.5);
  int early = purgeBudgets(16);
  EXPECT_LE(early, 1);
  // 3.5 tokens came back to the spent bucket; a purged one would give its whole burst of 4.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(take("spent")) << i;
  EXPECT_FALSE(take("spent")) << "the spent bucket was kept 3.5 s later";
  elapse(4.5);
  EXPECT_EQ(purgeBudgets(16), 2 - early);
  EXPECT_EQ(purgeBudgets(16), 0);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(take("spent")) << "a full burst after the purge, " << i;
}

TEST_P(StorePurgeTest, ABudgetPurgeRemovesAtMostItsLimit) {
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(take("a" + std::to_string(i)));
  elapse(100);
  ASSERT_TRUE(take("late"));
  EXPECT_EQ(purgeBudgets(2), 2);
  EXPECT_EQ(purgeBudgets(2), 2);
  EXPECT_EQ(purgeBudgets(2), 1);
  EXPECT_EQ(purgeBudgets(2), 0);
  elapse(100);
  EXPECT_EQ(purgeBudgets(2), 1) << "the late one, once full";
}

TEST_P(StorePurgeTest, OnlyMembersThatNeverRegisteredGoAfterTheirTime) {
  const std::int64_t keep = 30 * kDay;
  const std::int64_t old = 31 * kDay;
  struct Case {
    const char* name;
    bool purged;
    std::int64_t id = 0;
  };
  Case cases[] = {{"unregistered 31 days", true},
                  {"unregistered 29 days", false},
                  {"unregistered to the second", false},
                  {"registered", false},
                  {"made by a redeem", false},
                  {"holding a code", false},
                  {"retired", false}};
  cases[0].id = member("a", old);
  cases[1].id = member("b", 29 * kDay);
  // On PostgreSQL the database's clock runs on while the test does: a few seconds' margin.
  cases[2].id = member("c", onPostgres() ? keep - 5 : keep);
  cases[3].id = member("d", old);
  ASSERT_EQ(store->markRegistered(cases[3].id, kNow - old + 60), StoreStatus::ok);
  cases[6].id = member("g", old);
  ASSERT_EQ(code("code-g", cases[6].id, old, 91 * kDay), StoreStatus::ok);
  // The redeem retires the member whose code it was and makes a new one holding the game.
  const std::int64_t redeemedAt = kNow - old + 1;
  ASSERT_EQ(store->redeemTransfer("code-g", redeemedAt, {"keys-e", "1.0.0", redeemedAt, redeemedAt}, "",
                                  &cases[4].id),
            StoreStatus::ok);
  if (onPostgres()) {
    run("UPDATE members SET created_at = created_at - " + std::to_string(old) +
        " WHERE member_id = " + std::to_string(cases[4].id));
  }
  cases[5].id = member("f", old);
  ASSERT_EQ(code("code-f", cases[5].id, old, 91 * kDay), StoreStatus::ok);
  for (const Case& c : cases) {  // read once, so the SQLite store has each in memory
    MemberRecord record;
    ASSERT_EQ(store->findMember(c.id, &record), StoreStatus::ok) << c.name;
  }
  EXPECT_EQ(purgeMembers(keep, 16), 1);
  EXPECT_EQ(purgeMembers(keep, 16), 0);
  for (const Case& c : cases) {
    MemberRecord record;
    EXPECT_EQ(store->findMember(c.id, &record), c.purged ? StoreStatus::notFound : StoreStatus::ok) << c.name;
  }
  EXPECT_EQ(member("h", 0), cases[4].id + 2) << "ids are never reused";
}

TEST_P(StorePurgeTest, AMemberPurgeRemovesAtMostItsLimitOldestFirst) {
  std::int64_t ids[5];
  for (int i = 0; i < 5; ++i) ids[i] = member("m" + std::to_string(i), (50 - i) * kDay);
  EXPECT_EQ(purgeMembers(30 * kDay, 2), 2);
  MemberRecord record;
  EXPECT_EQ(store->findMember(ids[0], &record), StoreStatus::notFound);
  EXPECT_EQ(store->findMember(ids[2], &record), StoreStatus::ok);
  EXPECT_EQ(purgeMembers(30 * kDay, 2), 2);
  EXPECT_EQ(purgeMembers(30 * kDay, 2), 1);
  EXPECT_EQ(purgeMembers(30 * kDay, 2), 0);
}

// A round drains each kind in batches while they come back full, up to its bound; the rest waits
// for the next round.
TEST_P(StorePurgeTest, TheSweeperDrainsABacklogInBoundedRounds) {
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(take("g" + std::to_string(i)));
  elapse(900);
  for (int i = 0; i < 3; ++i) member("u" + std::to_string(i), 40 * kDay);
  for (int i = 0; i < 5; ++i) {
    std::int64_t id = member("t" + std::to_string(i), 200 * kDay, true);
    ASSERT_EQ(code("code-t" + std::to_string(i), id, 200 * kDay, 90 * kDay), StoreStatus::ok);
  }
  SweepSettings settings;
  settings.batch = 4;
  settings.batchesPerRound = 2;
  settings.budgetClock = [this] { return budgetClock; };
  settings.recordClock = [] { return kNow; };
  StoreSweeper sweeper(*store, settings);
  const int budgets[] = {8, 8, 4, 0};
  const int transfers[] = {5, 0, 0, 0};
  const int members[] = {3, 0, 0, 0};
  for (int round = 0; round < 4; ++round) {
    SweepRound r = sweeper.sweepOnce();
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.budgets, budgets[round]) << "round " << round;
    EXPECT_EQ(r.transfers, transfers[round]) << "round " << round;
    EXPECT_EQ(r.members, members[round]) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, StorePurgeTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

// Requests take tokens and never purge: the budgets that are full again stay until the sweeper's
// round, however many tokens are taken meanwhile.
TEST(BudgetPurgePostgres, TakingTokensNeverPurges) {
  std::string error;
  PostgresInstance* postgres = sharedPostgres(&error);
  ASSERT_TRUE(postgres) << "PostgreSQL did not start: " << error;
  std::string url = postgres->createDatabase(databaseName("budgets"), &error);
  ASSERT_FALSE(url.empty()) << error;
  auto store = openPostgresStorage(url, PostgresLimits{.connections = 2}, &error);
  ASSERT_TRUE(store) << error;
  bool taken = false;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(store->takeAddressToken("redeem", "old" + std::to_string(i), 100, kRule, &taken),
              StoreStatus::ok);
  }
  // The database's clock decides: the first hundred are made 900 s old.
  ASSERT_EQ(sql(url, "UPDATE address_budgets SET updated_at = updated_at - 900, full_at = full_at - 900"), "");
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(store->takeAddressToken("redeem", "new" + std::to_string(i), 1000, kRule, &taken),
              StoreStatus::ok);
  }
  EXPECT_EQ(sql(url, "SELECT COUNT(*) FROM address_budgets"), "300");
  SweepSettings settings;
  StoreSweeper sweeper(*store, settings);
  EXPECT_EQ(sweeper.sweepOnce().budgets, 100);
  EXPECT_EQ(sql(url, "SELECT COUNT(*) FROM address_budgets"), "200");
}

// What one purge of `batch` rows costs at each table size: the fastest of a few, so that the
// machine's other load shows as little as it can. A purge that reads the table costs about a
// thousand times more at a million rows; one bounded by the rows it removes about the same.
TEST(BudgetPurgePostgres, APurgeAtAMillionRowsCostsAboutWhatItDoesAtAThousand) {
  std::string error;
  PostgresInstance* postgres = sharedPostgres(&error);
  ASSERT_TRUE(postgres) << "PostgreSQL did not start: " << error;
  constexpr int kBatch = 256;
  constexpr int kTries = 7;
  auto fastestPurge = [&](const char* name, int rows) {
    std::string url = postgres->createDatabase(databaseName(name), &error);
    EXPECT_FALSE(url.empty()) << error;
    auto store = openPostgresStorage(url, PostgresLimits{}, &error);
    EXPECT_TRUE(store) << error;
    if (!store) return std::chrono::duration<double, std::milli>(1e9);
    // Half of the rows are full again (as a flood's addresses left over), half not for a long
    // while on the database's clock, interleaved so that neither half is one end of the table.
    EXPECT_EQ(sql(url,
                  "INSERT INTO address_budgets (kind, address, tokens, updated_at, full_at)"
                  " SELECT 'redeem', 'a' || g, 0, 0, CASE WHEN g % 2 = 0 THEN 10 ELSE 9e9 END"
                  " FROM generate_series(1, " +
                      std::to_string(rows) + ") g"),
              "");
    EXPECT_EQ(sql(url, "ANALYZE address_budgets"), "");
    auto fastest = std::chrono::duration<double, std::milli>(1e9);
    for (int i = 0; i < kTries; ++i) {
      int removed = 0;
      auto began = std::chrono::steady_clock::now();
      EXPECT_EQ(store->purgeAddressBudgets(1000, kBatch, &removed), StoreStatus::ok);
      fastest = std::min(fastest,
                         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began));
      EXPECT_EQ(removed, kBatch);
    }
    return fastest;
  };
  auto thousand = fastestPurge("thousand", 1000 + 2 * kBatch * kTries);
  auto million = fastestPurge("million", 1'000'000);
  // A scan of a million rows takes above 100 ms on any machine these tests run on; the margin
  // leaves room for a loaded one.
  EXPECT_LT(million.count(), 5 * thousand.count() + 20)
      << "a thousand rows: " << thousand.count() << " ms, a million: " << million.count() << " ms";
  std::printf("[ purge of %d budgets: %.2f ms at a thousand rows, %.2f ms at a million ]\n", kBatch,
              thousand.count(), million.count());
}

}  // namespace
