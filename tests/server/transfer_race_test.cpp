// The transfer code's promises under real concurrency, on both stores (on PostgreSQL across two
// server instances on one database): requests released together by a barrier, many rounds, and
// the invariant checked rather than one interleaving. A game reaches at most one new phone; a code
// the player holds is never called "used" unless it was; a code locks after exactly its tries;
// per-address budgets hold however many requests arrive at once on however many instances; a
// retirement is seen by every instance as soon as the redeem is answered.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/server_client.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::PostgresInstance;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

const std::string kState = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":77})"));

// Runs `work(i)` on `count` threads that start together.
void together(int count, const std::function<void(int)>& work) {
  std::barrier start(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      work(i);
    });
  }
  for (auto& t : threads) t.join();
}

class TransferRaceTest : public testing::TestWithParam<std::string> {
 protected:
  static void TearDownTestSuite() {
    delete postgres;
    postgres = nullptr;
  }

  // One instance on SQLite (its folder is one process's), two on one PostgreSQL database.
  void startServers(const std::function<void(ServerConfig&)>& adjust = {}) {
    ServerConfig c;
    c.port = 0;
    c.accessLog = "";
    c.threads = 4;
    c.transferKdfIterations = 1000;  // the races are about the store, not the hash's cost
    c.signupsPerMinute = 0;
    c.transferIssuesPerMinute = 0;
    c.transferFailuresPerMinute = 0;
    c.hashesPerSecond = 0;
    c.hashQueue = 512;
    // Every request sent together reaches the budgets (the bound on them is tested on its own).
    c.transferBudgetCallers = 64;
    c.secretFile = dir.path() / "secret";
    c.limitClock = [this] {
      return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load());
    };
    int instances = 1;
    if (GetParam() == "sqlite") {
      c.dataDir = dir.path() / "data";
    } else {
      std::string error;
      if (!postgres) {
        postgres = new PostgresInstance;
        if (!postgres->start(&error)) FAIL() << "PostgreSQL did not start: " << error;
      }
      std::string name = "race_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name());
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : '_';
      c.store = postgres->createDatabase(name, &error);
      ASSERT_FALSE(c.store.empty()) << error;
      instances = 2;
    }
    if (adjust) adjust(c);
    for (int i = 0; i < instances; ++i) {
      servers.push_back(std::make_unique<GameServer>(c));
      std::string error;
      ASSERT_TRUE(servers.back()->start(&error)) << error;
    }
  }
  // The servers go first: their threads read the clock, which this fixture owns.
  void TearDown() override { servers.clear(); }

  const GameServer& server(int i) const { return *servers[std::size_t(i) % servers.size()]; }
  ServerReply call(int i, const std::string& path, const std::string& body) {
    return post(server(i).baseUrl() + path, body);
  }
  std::string signup() { return ldataOf(call(0, "entry/pre_entry", "ver_app=1.0.0&type=2")); }
  ServerReply issue(int i, const std::string& ldata, const std::string& password = "neko2024") {
    return call(i, "transfer/issue", "ldata=" + ldata + "&password=" + password + "&state=" + kState);
  }
  ServerReply redeem(int i, const std::string& code, const std::string& password = "neko2024") {
    return call(i, "transfer/redeem", "code=" + code + "&password=" + password + "&ver_app=1.0.1");
  }
  static std::string codeOf(const ServerReply& reply) {
    auto json = reply.json();
    return json.IsObject() && json.HasMember("transfer_code") ? json["transfer_code"].GetString() : "";
  }

  static PostgresInstance* postgres;
  TempDir dir;
  std::atomic<std::int64_t> seconds{100'000};
  std::vector<std::unique_ptr<GameServer>> servers;
};

PostgresInstance* TransferRaceTest::postgres = nullptr;

// The old phone asks for a second code while its first is redeemed on two new phones at once.
TEST_P(TransferRaceTest, AGameMovesToAtMostOneNewPhone) {
  startServers();
  constexpr int kRounds = 15;
  for (int round = 0; round < kRounds; ++round) {
    std::string oldPhone = signup();
    std::string first = codeOf(issue(0, oldPhone));
    ASSERT_FALSE(first.empty());
    ServerReply redeems[2], second, secondRedeem;
    together(3, [&](int t) {
      if (t < 2) {
        redeems[t] = redeem(t, first);
        return;
      }
      second = issue(1, oldPhone);
      if (second.errorCode() == 100000) secondRedeem = redeem(0, codeOf(second));
    });
    int moved = (redeems[0].errorCode() == 100000) + (redeems[1].errorCode() == 100000) +
                (secondRedeem.errorCode() == 100000);
    EXPECT_LE(moved, 1) << "round " << round;
    for (int t = 0; t < 2; ++t) {
      // "Used" only when the other phone's redeem of the same code went through.
      if (redeems[t].errorCode() == 200603) {
        EXPECT_EQ(redeems[1 - t].errorCode(), 100000) << "round " << round << ": " << redeems[t].text;
      }
    }
    EXPECT_TRUE(second.errorCode() == 100000 || second.errorCode() == 200203) << second.text;
    // Whatever happened, nothing is left that moves the game once more.
    if (moved == 1) {
      EXPECT_EQ(call(1, "ver/cf", "ldata=" + oldPhone).errorCode(), 200203);
      EXPECT_NE(redeem(1, first).errorCode(), 100000);
      if (second.errorCode() == 100000) {
        EXPECT_NE(redeem(1, codeOf(second)).errorCode(), 100000);
      }
    }
  }
}

// Forty wrong passwords at once on one code: exactly five are checked, the rest find it locked.
TEST_P(TransferRaceTest, ACodeLocksAfterExactlyFiveCheckedPasswords) {
  startServers();
  for (int round = 0; round < 3; ++round) {
    std::string oldPhone = signup();
    std::string code = codeOf(issue(0, oldPhone));
    ASSERT_FALSE(code.empty());
    std::mutex mutex;
    std::map<int, int> answers;
    together(20, [&](int t) {
      for (int i = 0; i < 2; ++i) {
        int answer = redeem(t, code, "wrong" + std::to_string(t) + "x" + std::to_string(i)).errorCode();
        std::lock_guard lock(mutex);
        ++answers[answer];
      }
    });
    EXPECT_EQ(answers[200605], 5) << "round " << round;
    EXPECT_EQ(answers[200606], 35) << "round " << round;
    EXPECT_EQ(redeem(1, code).errorCode(), 200606) << "the right password comes too late";
    EXPECT_EQ(call(0, "ver/cf", "ldata=" + oldPhone).errorCode(), 100000);
  }
}

// Each address's budget is charged when a request is admitted, in the store, so requests sent
// together to any of the instances get exactly the budget between them.
TEST_P(TransferRaceTest, AddressBudgetsHoldForRequestsSentTogether) {
  startServers([](ServerConfig& c) {
    c.transferFailuresPerMinute = 1;
    c.transferFailureBurst = 10;
    c.transferIssuesPerMinute = 1;
    c.transferIssueBurst = 3;
  });
  std::mutex mutex;
  std::map<int, int> answers;
  auto count = [&](int answer) {
    std::lock_guard lock(mutex);
    ++answers[answer];
  };
  // 200 unknown codes from one address.
  together(20, [&](int t) {
    for (int i = 0; i < 10; ++i)
      count(redeem(t, "ABCDEFGH" + std::string(1, "23456789"[i % 8]) + "Z").errorCode());
  });
  EXPECT_EQ(answers[200602], 10);
  EXPECT_EQ(answers[200607], 190);
  answers.clear();
  std::string oldPhone = signup();
  together(12, [&](int t) { count(issue(t, oldPhone).errorCode()); });
  EXPECT_EQ(answers[100000], 3);
  EXPECT_EQ(answers[200608], 9);
  // A minute earns one more of each, on whichever instance asks.
  seconds += 60;
  EXPECT_EQ(issue(1, oldPhone).errorCode(), 100000);
  EXPECT_EQ(issue(0, oldPhone).errorCode(), 200608);
}

// Version checks of the old phone run on every instance while its code is redeemed: each check
// that starts after the redeem was answered hears that the game moved.
TEST_P(TransferRaceTest, ARetirementIsSeenByEveryInstanceOnceTheRedeemIsAnswered) {
  startServers();
  for (int round = 0; round < 5; ++round) {
    std::string oldPhone = signup();
    std::string code = codeOf(issue(0, oldPhone));
    ASSERT_FALSE(code.empty());
    std::atomic<bool> redeemed{false}, stop{false};
    std::atomic<int> stale{0}, checks{0};
    std::vector<std::thread> checkers;
    for (int t = 0; t < 4; ++t) {
      checkers.emplace_back([&, t] {
        // Bounded in count as well as by the stop flag.
        for (int i = 0; i < 400 && !stop.load(); ++i) {
          bool after = redeemed.load();
          int answer = call(t, "ver/cf", "ldata=" + oldPhone).errorCode();
          ++checks;
          if (after && answer != 200203) ++stale;
        }
      });
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (checks.load() < 20 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(redeem(1, code).errorCode(), 100000);
    redeemed = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    stop = true;
    for (auto& t : checkers) t.join();
    EXPECT_EQ(stale.load(), 0) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, TransferRaceTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
