// The in-memory budgets stay bounded: beyond their cap a new address shares its network's bucket
// (an IPv6 /48, an IPv4 /16, then a /32 or /8) rather than getting one of its own, so a flood of
// new /64s spends its own budget, not the server's memory. And an instance answers at most its
// budget of unknown transfer codes a second, from every address together.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "server/loopback_server.h"
#include "server/raw_client.h"
#include "storage.h"
#include "token_buckets.h"

namespace {

using namespace velmora::server;

constexpr BudgetRule kRule{1.0, 2.0};

TEST(TokenBuckets, BeyondTheCapNewKeysShareTheirWiderBucket) {
  TokenBuckets buckets(2);
  const double t = 100;
  ASSERT_TRUE(buckets.take("a1", t, kRule, {"A", "*"}));
  ASSERT_TRUE(buckets.take("b1", t, kRule, {"B", "*"}));
  EXPECT_EQ(buckets.size(), 2u);
  // The cap is reached: every new key of network A shares A's bucket, whatever its number.
  EXPECT_TRUE(buckets.take("a2", t, kRule, {"A", "*"}));
  EXPECT_TRUE(buckets.take("a3", t, kRule, {"A", "*"}));
  EXPECT_FALSE(buckets.take("a4", t, kRule, {"A", "*"})) << "A's burst of two is spent";
  EXPECT_EQ(buckets.size(), 3u);
  // A key held before the cap keeps its own.
  EXPECT_TRUE(buckets.take("a1", t, kRule, {"A", "*"}));
  // Past twice the cap, new networks share the widest bucket.
  ASSERT_TRUE(buckets.take("c1", t, kRule, {"C", "*"}));
  EXPECT_EQ(buckets.size(), 4u);
  for (const char* n : {"D", "E", "F"}) buckets.take(std::string(n) + "1", t, kRule, {n, "*"});
  EXPECT_EQ(buckets.size(), 5u) << "D, E and F share the widest bucket";
  EXPECT_FALSE(buckets.take("G1", t, kRule, {"G", "*"}));
  // A give-back finds the bucket its take used.
  buckets.giveBack("a4", kRule, {"A", "*"});
  EXPECT_TRUE(buckets.take("a5", t, kRule, {"A", "*"}));
}

TEST(TokenBuckets, WithoutACapEveryKeyHasItsOwn) {
  TokenBuckets buckets;
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(buckets.take("k" + std::to_string(i), 1, kRule, {"W"}));
  EXPECT_EQ(buckets.size(), 50u);
}

// On the SQLite store, whose budgets live in memory: a flood of /64s of one /48 beyond the cap
// spends one budget between them; another network is not touched by it.
TEST(SqliteBudgets, AFloodOfNewSlash64sSharesItsSlash48sBudget) {
  velmora::testing::TempDir dir;
  std::string error;
  SqliteSettings settings;
  settings.budgetEntries = 3;
  auto store = openSqliteStorage(dir.path() / "data", &error, settings);
  ASSERT_TRUE(store) << error;
  auto take = [&](const std::string& group) {
    bool taken = false;
    EXPECT_EQ(store->takeAddressToken("redeem", group, 100, kRule, &taken), StoreStatus::ok);
    return taken;
  };
  for (const char* held : {"2001:db8:1:1::/64", "2001:db8:2:1::/64", "192.0.2.1/32"}) ASSERT_TRUE(take(held));
  int admitted = 0;
  for (int i = 0; i < 200; ++i) {
    char group[64];
    std::snprintf(group, sizeof group, "2001:db8:7:%x::/64", i + 1);
    admitted += take(group);
  }
  EXPECT_EQ(admitted, 2) << "the /48's burst, not one per /64";
  EXPECT_TRUE(take("2001:db8:1:1::/64")) << "a /64 held before the flood keeps its own budget";
  EXPECT_TRUE(take("198.51.100.7/32")) << "another network's budget is its own /16's";
}

// Every address together: the instance's budget of unknown codes (1 a second, a burst of 10).
class UnknownCodeBudget : public velmora::testing::LoopbackServerTest {};

TEST_F(UnknownCodeBudget, GuessesFromEveryAddressShareTheInstancesBudget) {
  ServerConfig c = config();
  std::atomic<long> seconds{1000};
  c.unknownCodesPerSecond = 1;
  c.transferFailuresPerMinute = 0;  // no per-address budget: only the instance's counts
  c.limitClock = [&] {
    return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load());
  };
  start(c);
  auto guess = [&](const char* from, int i) {
    std::string code = "22222222" + std::string(1, "23456789ABCDEFGH"[i % 16]) + "Z";
    std::string body = "code=" + code + "&password=neko2024";
    return velmora::testing::rawStatus(server->port(),
                                       "POST /transfer/redeem HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                       "Content-Length: " +
                                           std::to_string(body.size()) + "\r\n\r\n" + body,
                                       from);
  };
  const char* addresses[] = {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(guess(addresses[i % 5], i), 404) << i;
  for (const char* from : addresses) EXPECT_EQ(guess(from, 11), 429) << from;
  seconds += 1;
  EXPECT_EQ(guess("127.0.0.7", 12), 404) << "a second earns one more";
  EXPECT_EQ(guess("127.0.0.8", 13), 429);
}

}  // namespace
