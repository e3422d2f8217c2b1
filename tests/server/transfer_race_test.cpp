// The transfer code's promises under real concurrency, on both stores (on PostgreSQL across two
// server instances on one database): requests released together by a barrier, many rounds, and
// the invariant checked rather than one interleaving. A game reaches at most one new phone; a code
// the player holds is never called "used" unless it was; a code locks after exactly its tries;
// per-address budgets hold however many requests arrive at once on however many instances; a
// retirement is seen by every instance as soon as the redeem is answered.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <atomic>
#include <barrier>
#include <cctype>
#include <chrono>
#include <cstdio>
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
      store = c.store;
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
  // A redeem with a request id; without a password it is a resume.
  ServerReply redeemWithId(int i, const std::string& code, const std::string& password,
                           const std::string& id) {
    std::string body = "code=" + code;
    if (!password.empty()) body += "&password=" + password;
    if (!id.empty()) body += "&request_id=" + id;
    return call(i, "transfer/redeem", body);
  }
  static std::string requestIdFor(int round) {
    char id[33];
    std::snprintf(id, sizeof id, "%032x", round + 1);
    return id;
  }
  static constexpr const char* kRequestId = "5f1e0c2a9b8d7e6f5a4b3c2d1e0f9a8b";
  static constexpr const char* kOtherRequestId = "00112233445566778899aabbccddeeff";
  static std::string codeOf(const ServerReply& reply) {
    auto json = reply.json();
    return json.IsObject() && json.HasMember("transfer_code") ? json["transfer_code"].GetString() : "";
  }

  // Makes the PostgreSQL store's budgets as they would be `seconds` later.
  bool ageBudgets(int by) const {
    PGconn* conn = PQconnectdb(store.c_str());
    std::string sql = "UPDATE address_budgets SET updated_at = updated_at - " + std::to_string(by) +
                      ", full_at = full_at - " + std::to_string(by);
    PGresult* r = PQexec(conn, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    PQfinish(conn);
    return ok;
  }

  static PostgresInstance* postgres;
  std::string store;  // the PostgreSQL store's URL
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
  // A minute earns one more of each, on whichever instance asks. The shared budgets run on the
  // database's clock, so on PostgreSQL the minute passes in the stored buckets.
  seconds += 60;
  if (GetParam() == "postgres") {
    ASSERT_TRUE(ageBudgets(60));
  }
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

// After a redeem with a request id, every repeat of it, on either instance, with or without the
// password, gets the first answer byte for byte; anything else that names the used code hears 200603.
TEST_P(TransferRaceTest, ARedeemRepeatedWithItsRequestIdGetsItsOwnAnswerOnEveryInstance) {
  startServers();
  const std::string oldPhone = signup();
  const std::string code = codeOf(issue(0, oldPhone));
  ASSERT_FALSE(code.empty());
  const ServerReply first = redeemWithId(0, code, "neko2024", kRequestId);
  ASSERT_EQ(first.errorCode(), 100000) << first.text;
  const struct {
    const char* what;
    int instance;
    std::string password, requestId;
    int errorCode;
  } repeats[] = {
      {"the same redeem on the other instance", 1, "neko2024", kRequestId, 100000},
      {"the same redeem on the same instance", 0, "neko2024", kRequestId, 100000},
      {"its resume, without the password", 1, "", kRequestId, 100000},
      {"its resume with a wrong password", 1, "wrong123", kRequestId, 100000},
      {"another request id", 1, "neko2024", kOtherRequestId, 200603},
      {"another request id's resume", 0, "", kOtherRequestId, 200603},
      {"no request id", 1, "neko2024", "", 200603},
  };
  for (const auto& r : repeats) {
    SCOPED_TRACE(r.what);
    const ServerReply again = redeemWithId(r.instance, code, r.password, r.requestId);
    EXPECT_EQ(again.errorCode(), r.errorCode) << again.text;
    if (r.errorCode == 100000) {
      EXPECT_EQ(again.raw, first.raw) << "the same answer, the same new member";
    }
  }
  const std::string newPhone = first.json()["ldata"].GetString();
  EXPECT_EQ(call(1, "ver/cf", "ldata=" + newPhone).errorCode(), 100000);
  EXPECT_EQ(call(1, "ver/cf", "ldata=" + oldPhone).errorCode(), 200203);
}

// A resume that finds the code unused shuts its request id out, so that the redeem it stands for,
// if it is still under way somewhere, can never take the game once the phone has let it go.
TEST_P(TransferRaceTest, AResumeOfAnUnusedCodeShutsItsRequestOut) {
  startServers();
  const std::string oldPhone = signup();
  const std::string code = codeOf(issue(0, oldPhone));
  ASSERT_FALSE(code.empty());
  EXPECT_EQ(redeemWithId(1, code, "", kRequestId).errorCode(), 200610);
  const ServerReply late = redeemWithId(0, code, "neko2024", kRequestId);
  EXPECT_EQ(late.status, 409);
  EXPECT_EQ(late.errorCode(), 200610);
  EXPECT_EQ(call(1, "ver/cf", "ldata=" + oldPhone).errorCode(), 100000) << "the old phone keeps its game";
  EXPECT_EQ(redeemWithId(1, code, "neko2024", kOtherRequestId).errorCode(), 100000)
      << "a new redeem still works";
  EXPECT_EQ(redeemWithId(0, code, "", "0123456789abcdef0123456789ABCDEF").errorCode(), 200101)
      << "a request id is 32 lowercase hex digits";
  EXPECT_EQ(call(0, "transfer/redeem", "code=" + code).errorCode(), 200101) << "no password and no id";
}

// A redeem and its resume released together (a phone that asked again while its first redeem was
// still under way), many rounds with the resume sent a little later each time, so that it meets the
// redeem before, during and after its commit: either both get the game's one answer, or both hear
// 200610 and the old phone keeps its game. Never the redeem's success with a resume that let it go,
// never the old phone retired with neither answer.
TEST_P(TransferRaceTest, ARedeemAndItsResumeSentTogetherEndOnExactlyOnePhone) {
  startServers();
  constexpr int kRounds = 24;
  std::map<std::string, int> outcomes;
  for (int round = 0; round < kRounds; ++round) {
    const std::string oldPhone = signup();
    const std::string code = codeOf(issue(0, oldPhone));
    ASSERT_FALSE(code.empty());
    const std::string id = requestIdFor(round);
    ServerReply replies[2];
    together(2, [&](int t) {
      if (t == 1) std::this_thread::sleep_for(std::chrono::microseconds((round % 8) * 400));
      replies[t] = redeemWithId(t, code, t == 0 ? "neko2024" : "", id);
    });
    const int oldPhoneNow = call(1, "ver/cf", "ldata=" + oldPhone).errorCode();
    const bool moved = replies[0].errorCode() == 100000;
    SCOPED_TRACE("round " + std::to_string(round) + ": " + replies[0].text + " / " + replies[1].text);
    if (moved) {
      EXPECT_EQ(replies[1].raw, replies[0].raw);
      EXPECT_EQ(oldPhoneNow, 200203);
    } else {
      EXPECT_EQ(replies[0].errorCode(), 200610);
      EXPECT_EQ(replies[1].errorCode(), 200610);
      EXPECT_EQ(oldPhoneNow, 100000);
    }
    ++outcomes[moved ? "moved" : "stayed"];
  }
  EXPECT_EQ(outcomes["moved"] + outcomes["stayed"], kRounds);
  std::printf("redeem and resume together: %d moved, %d stayed\n", outcomes["moved"], outcomes["stayed"]);
}

INSTANTIATE_TEST_SUITE_P(Stores, TransferRaceTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
