// The server on a PostgreSQL store of the test's own: the exchanges, several instances on one
// store, sign-ups racing across instances, the schema's version table and a store that cannot be
// reached. PostgreSQL not starting fails these tests with the reason.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/server_client.h"
#include "storage.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::PostgresInstance;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

constexpr const char* kSignupBody = "ver_app=1.2.3&type=2";

// The first column of each row of a query on the store.
std::vector<std::string> query(const std::string& url, const std::string& sql) {
  std::vector<std::string> rows;
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* r = PQexec(conn, sql.c_str());
  for (int i = 0; PQresultStatus(r) == PGRES_TUPLES_OK && i < PQntuples(r); ++i) {
    rows.emplace_back(PQgetisnull(r, i, 0) ? "NULL" : PQgetvalue(r, i, 0));
  }
  PQclear(r);
  PQfinish(conn);
  return rows;
}

class PostgresServerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    postgres = new PostgresInstance;
    startError = new std::string;
    if (!postgres->start(startError)) *startError = "PostgreSQL did not start: " + *startError;
  }
  static void TearDownTestSuite() {
    delete postgres;
    delete startError;
    postgres = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(startError->empty()) << *startError;
    std::string why;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    store = postgres->createDatabase(std::string("t_") + test->name(), &why);
    ASSERT_FALSE(store.empty()) << why;
  }

  // An instance on the test's store; every instance shares the one secret file.
  ServerConfig config() const {
    ServerConfig c;
    c.port = 0;
    c.store = store;
    c.secretFile = dir.path() / "secret";
    c.threads = 3;
    c.accessLog = "";
    c.signupsPerMinute = 0;
    return c;
  }

  std::unique_ptr<GameServer> startServer(ServerConfig c) {
    auto server = std::make_unique<GameServer>(std::move(c));
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
  }

  static ServerReply signup(const GameServer& s) { return post(s.baseUrl() + "entry/pre_entry", kSignupBody); }
  static ServerReply versionCheck(const GameServer& s, const std::string& ldata) {
    return post(s.baseUrl() + "ver/cf", "ldata=" + ldata + "&ver_app=1.2.3&ver=0.0.0&size=l");
  }
  static ServerReply regist(const GameServer& s, const std::string& ldata) {
    return post(s.baseUrl() + "entry/regist", "ldata=" + ldata);
  }

  static PostgresInstance* postgres;
  static std::string* startError;
  TempDir dir;
  std::string store;
};

PostgresInstance* PostgresServerTest::postgres = nullptr;
std::string* PostgresServerTest::startError = nullptr;

TEST_F(PostgresServerTest, ExchangesKeepMembersInTheDatabase) {
  auto server = startServer(config());
  ServerReply reply = signup(*server);
  ASSERT_EQ(reply.errorCode(), 100000) << reply.text;
  std::string ldata = ldataOf(reply);
  EXPECT_EQ(versionCheck(*server, ldata).errorCode(), 100000);
  EXPECT_EQ(regist(*server, ldata).errorCode(), 100000);

  std::string id = std::to_string(reply.json()["member_id"].GetInt64());
  EXPECT_EQ(query(store, "SELECT app_version FROM members WHERE member_id = " + id),
            std::vector<std::string>{"1.2.3"});
  EXPECT_EQ(query(store, "SELECT registered_at IS NOT NULL FROM members"), std::vector<std::string>{"t"});
  // Only the digest of the keys is kept.
  std::string numKey = reply.json()["num_key"].GetString();
  EXPECT_EQ(query(store, "SELECT 1 FROM members WHERE position('" + numKey + "' in encode(key_digest, 'escape')) > 0"),
            std::vector<std::string>{});
  EXPECT_EQ(query(store, "SELECT length(key_digest) FROM members"), std::vector<std::string>{"32"});

  // A signed member that this database does not hold stays unknown.
  PGconn* conn = PQconnectdb(store.c_str());
  PQclear(PQexec(conn, "DELETE FROM members"));
  PQfinish(conn);
  EXPECT_EQ(versionCheck(*server, ldata).errorCode(), 200202);
}

TEST_F(PostgresServerTest, ARestartedDatabaseIsReconnectedWithoutFailingReads) {
  auto server = startServer(config());
  std::string ldata = ldataOf(signup(*server));
  // Every pooled connection has been used once before the restart drops them all.
  for (int i = 0; i < 6; ++i) ASSERT_EQ(versionCheck(*server, ldata).errorCode(), 100000);
  std::string why;
  ASSERT_TRUE(postgres->restart(&why)) << why;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(versionCheck(*server, ldata).errorCode(), 100000) << i;
  EXPECT_EQ(signup(*server).errorCode(), 100000);
}

// Version checks wait for the database without holding a request thread, many sharing one round
// trip: every one still gets its own member's answer.
TEST_F(PostgresServerTest, ConcurrentVersionChecksEachGetTheirOwnAnswer) {
  auto server = startServer(config());
  std::vector<std::string> members;
  for (int i = 0; i < 6; ++i) members.push_back(ldataOf(signup(*server)));
  PGconn* conn = PQconnectdb(store.c_str());
  PQclear(PQexec(conn, "UPDATE members SET retired_at = 1 WHERE member_id % 3 = 0"));
  PQfinish(conn);
  std::vector<int> expected;
  for (const std::string& m : members) {
    std::string text;
    DataConverter::base64_decode(m, text);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    expected.push_back(doc["member_id"].GetInt64() % 3 == 0 ? 200203 : 100000);
  }
  std::vector<std::thread> threads;
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        std::size_t m = std::size_t(t + i) % members.size();
        if (versionCheck(*server, members[m]).errorCode() != expected[m]) ++wrong[t];
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
  // The server stops cleanly with nothing left waiting.
  server->stop();
  EXPECT_FALSE(server->isRunning());
}

// Lookups that come faster than the batches go out wait for one to return and go together in the
// next; a burst of several batches' worth, with nothing after it, is answered in full, each lookup
// with its own member.
TEST_F(PostgresServerTest, ABurstOfLookupsIsAnsweredInFullInBatches) {
  // Declared before the store, which answers what is left when it closes.
  std::mutex mutex;
  std::condition_variable answered;
  int done = 0, wrong = 0;
  std::string error;
  PostgresLimits limits;
  limits.connections = 3;
  auto storage = openPostgresStorage(store, limits, &error);
  ASSERT_TRUE(storage) << error;
  std::vector<std::int64_t> ids(5);
  for (std::size_t i = 0; i < ids.size(); ++i) {
    ASSERT_EQ(storage->createMember({"keys-" + std::to_string(i), "1.0.0", 1}, &ids[i]), StoreStatus::ok);
  }
  auto ask = [&](int first, int count) {
    for (int i = first; i < first + count; ++i) {
      // Every seventh asks for a member that is not there.
      bool absent = i % 7 == 0;
      std::size_t which = std::size_t(i) % ids.size();
      std::int64_t id = absent ? ids.back() + 1000 : ids[which];
      storage->findMemberLater(id, [&, absent, which](StoreStatus status, const MemberRecord& record) {
        bool right = absent ? status == StoreStatus::notFound
                            : status == StoreStatus::ok && record.keyDigest == "keys-" + std::to_string(which);
        std::lock_guard lock(mutex);
        wrong += !right;
        ++done;
        answered.notify_all();
      });
    }
  };
  auto allAnswered = [&](int count) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, std::chrono::seconds(30), [&] { return done == count; });
  };
  ask(0, 300);
  EXPECT_TRUE(allAnswered(300)) << done;
  // A few alone, with nothing out, go at once rather than wait for company.
  ask(300, 3);
  EXPECT_TRUE(allAnswered(303)) << done;
  EXPECT_EQ(wrong, 0);
}

TEST_F(PostgresServerTest, AMemberSignedUpOnOneInstanceIsKnownToAnother) {
  auto first = startServer(config());
  auto second = startServer(config());
  ServerReply reply = signup(*first);
  ASSERT_EQ(reply.errorCode(), 100000);
  std::string ldata = ldataOf(reply);
  EXPECT_EQ(versionCheck(*second, ldata).errorCode(), 100000);
  EXPECT_EQ(regist(*second, ldata).errorCode(), 100000);
  EXPECT_EQ(query(store, "SELECT registered_at IS NOT NULL FROM members"), std::vector<std::string>{"t"});

  // An instance with another secret refuses the first instances' members as forged.
  ServerConfig other = config();
  other.secretFile = dir.path() / "other-secret";
  auto stranger = startServer(other);
  EXPECT_EQ(versionCheck(*stranger, ldata).errorCode(), 200201);
}

TEST_F(PostgresServerTest, SignupsRacingOnTwoInstancesGetDistinctIds) {
  auto first = startServer(config());
  auto second = startServer(config());
  constexpr int kThreads = 8;
  constexpr int kEach = 25;
  std::vector<std::vector<std::int64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const GameServer& target = t % 2 ? *first : *second;
      for (int i = 0; i < kEach; ++i) {
        ServerReply reply = signup(target);
        if (reply.errorCode() == 100000) ids[t].push_back(reply.json()["member_id"].GetInt64());
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::int64_t> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), std::size_t(kThreads * kEach));
  EXPECT_EQ(query(store, "SELECT COUNT(DISTINCT member_id) FROM members"),
            std::vector<std::string>{std::to_string(kThreads * kEach)});
}

TEST_F(PostgresServerTest, ATransferOnOneInstanceRetiresTheMemberOnEveryOther) {
  ServerConfig c = config();
  c.transferKdfIterations = 1000;
  auto first = startServer(c);
  auto second = startServer(c);
  std::string oldDevice = ldataOf(signup(*first));
  // Seen by the second instance before the transfer: nothing it keeps may outlive the retirement.
  ASSERT_EQ(versionCheck(*second, oldDevice).errorCode(), 100000);
  std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":5})"));
  ServerReply issued =
      post(first->baseUrl() + "transfer/issue", "ldata=" + oldDevice + "&password=tama99&state=" + state);
  ASSERT_EQ(issued.errorCode(), 100000) << issued.text;
  std::string code = issued.json()["transfer_code"].GetString();

  // Two new devices redeem the same code on two instances at once: exactly one gets the game.
  ServerReply answers[2];
  std::thread racer([&] { answers[0] = post(second->baseUrl() + "transfer/redeem", "code=" + code + "&password=tama99"); });
  answers[1] = post(first->baseUrl() + "transfer/redeem", "code=" + code + "&password=tama99");
  racer.join();
  int winners = 0;
  for (const ServerReply& a : answers) {
    if (a.errorCode() == 100000) {
      ++winners;
      EXPECT_EQ(a.json()["state"].GetString(), state);
      EXPECT_EQ(versionCheck(*first, a.json()["ldata"].GetString()).errorCode(), 100000);
    } else {
      EXPECT_EQ(a.errorCode(), 200603) << a.text;
    }
  }
  EXPECT_EQ(winners, 1);
  EXPECT_EQ(versionCheck(*second, oldDevice).errorCode(), 200203);
  EXPECT_EQ(versionCheck(*first, oldDevice).errorCode(), 200203);
}

TEST_F(PostgresServerTest, SchemaIsVersionedAndMigratedOnce) {
  // Instances starting together migrate the empty database once between them.
  std::vector<std::unique_ptr<GameServer>> servers(4);
  std::vector<std::thread> threads;
  for (auto& s : servers) threads.emplace_back([&] { s = startServer(config()); });
  for (auto& t : threads) t.join();
  for (auto& s : servers) EXPECT_TRUE(s->isRunning());
  EXPECT_EQ(query(store, "SELECT version FROM schema_version"), std::vector<std::string>{"6"});
  servers.clear();

  // A later start on the same database keeps its members.
  auto server = startServer(config());
  ServerReply reply = signup(*server);
  server.reset();
  server = startServer(config());
  EXPECT_EQ(versionCheck(*server, ldataOf(reply)).errorCode(), 100000);
  server.reset();

  // A store that a newer server has migrated is refused, not written to.
  PGconn* conn = PQconnectdb(store.c_str());
  PQclear(PQexec(conn, "UPDATE schema_version SET version = 99"));
  PQfinish(conn);
  GameServer refused(config());
  std::string error;
  EXPECT_FALSE(refused.start(&error));
  EXPECT_NE(error.find("version 99"), std::string::npos) << error;
}

TEST_F(PostgresServerTest, AnUnreachableStoreStopsTheStartWithoutShowingThePassword) {
  ServerConfig c = config();
  c.store = "postgresql://velmora:hunter2@%2Fnonexistent-socket-folder/velmora";
  GameServer server(c);
  std::string error;
  EXPECT_FALSE(server.start(&error));
  EXPECT_NE(error.find("cannot open the PostgreSQL store"), std::string::npos) << error;
  EXPECT_EQ(error.find("hunter2"), std::string::npos) << error;
}

}  // namespace

namespace {

// Transfer work whose statements are stuck (the test holds locks on the budgets' and the codes'
// tables) takes only the transfer connections: a budget caller beyond the bound is turned away at
// once, and sign-ups and member lookups go on through connections of their own.
TEST_F(PostgresServerTest, StuckTransferWorkTakesOnlyItsOwnConnections) {
  std::string error;
  auto storage = openPostgresStorage(store, PostgresLimits{.connections = 1, .transferConnections = 1, .budgetCallers = 1}, &error);
  ASSERT_TRUE(storage) << error;
  std::int64_t member = 0;
  ASSERT_EQ(storage->createMember({"keys", "1.0.0", 1, 0}, &member), StoreStatus::ok);
  PGconn* lock = PQconnectdb(store.c_str());
  PQclear(PQexec(lock, "BEGIN"));
  PGresult* locked = PQexec(lock, "LOCK TABLE address_budgets, transfers IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
  PQclear(locked);

  const BudgetRule rule{1, 5};
  // A request thread taking a budget, and a hash thread storing a code: both stuck.
  auto budget = std::async(std::launch::async, [&] {
    bool taken = false;
    return storage->takeAddressToken("redeem", "203.0.113.5", 100, rule, &taken);
  });
  auto code = std::async(std::launch::async, [&] {
    return storage->createTransfer({"code", member, "pbkdf2-sha256$1$00$00", "state", 1, 9'000'000'000});
  });
  EXPECT_EQ(budget.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  // The next budget caller is turned away at once; the members' connections still serve.
  auto next = std::async(std::launch::async, [&] {
    bool taken = false;
    return storage->takeAddressToken("redeem", "203.0.113.6", 100, rule, &taken);
  });
  bool turnedAway = next.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  EXPECT_TRUE(turnedAway) << "a second budget caller waited for the stuck one";
  if (turnedAway) {
    EXPECT_EQ(next.get(), StoreStatus::busy);
  }
  auto others = std::async(std::launch::async, [&] {
    MemberRecord record;
    std::int64_t id = 0;
    return storage->findMember(member, &record) == StoreStatus::ok &&
           storage->createMember({"keys-2", "1.0.0", 1, 0}, &id) == StoreStatus::ok &&
           storage->markRegistered(id, 2) == StoreStatus::ok;
  });
  bool answered = others.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(answered) << "the members' work waited behind the stuck transfers";

  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  EXPECT_EQ(budget.get(), StoreStatus::ok);
  EXPECT_EQ(code.get(), StoreStatus::ok);
  if (answered) {
    EXPECT_TRUE(others.get());
  }
}

// The value of a gauge in a scrape of the instance's metrics listener; -1 when it is not there.
double gauge(const GameServer& s, const std::string& name) {
  ServerReply scrape =
      velmora::testing::get("http://127.0.0.1:" + std::to_string(s.metricsPort()) + "/metrics");
  std::size_t at = scrape.raw.find("\n" + name + " ");
  return at == std::string::npos ? -1 : std::stod(scrape.raw.substr(at + name.size() + 2));
}

// A crowd of transfer requests whose budget statements are stuck (the test locks the budgets'
// table, and neither the statements nor the pool give up meanwhile) waits on the store's budget
// threads, its connections suspended: version checks, sign-ups and /health are answered while four
// times as many transfer requests as there are request threads wait, and the crowd is answered
// once the lock goes. Were the statements on the request threads, every one of them would be held
// and nothing answered until the lock went.
TEST_F(PostgresServerTest, StuckBudgetStatementsHoldNoRequestThread) {
  ServerConfig c = config();
  c.transferConnections = 1;
  c.transferBudgetCallers = 32;
  c.storeStatementTimeoutMs = 120'000;
  c.storePoolWaitMs = 120'000;
  c.requestDeadlineSeconds = 120;
  c.metricsAddress = "127.0.0.1";
  auto server = startServer(c);
  ServerReply joined = signup(*server);
  ASSERT_EQ(joined.errorCode(), 100000) << joined.text;
  const std::string ldata = ldataOf(joined);

  PGconn* lock = PQconnectdb(store.c_str());
  PQclear(PQexec(lock, "BEGIN"));
  PGresult* locked = PQexec(lock, "LOCK TABLE address_budgets IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
  PQclear(locked);

  const unsigned crowd = 4 * c.threads;
  std::vector<std::future<ServerReply>> redeems;
  for (unsigned i = 0; i < crowd; ++i) {
    redeems.push_back(std::async(std::launch::async, [&] {
      return post(server->baseUrl() + "transfer/redeem", "code=ABCDEFGHJK&password=neko2024&ver_app=1.0.1");
    }));
  }
  // Every one of the crowd is in: its statement waits for the budget thread or for the lock.
  bool allWaiting = false;
  for (int i = 0; i < 2000 && !allWaiting; ++i) {
    allWaiting = gauge(*server, "velmora_transfer_budget_queue") == crowd;
    if (!allWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(allWaiting) << "the crowd's budget statements never all waited at once";

  EXPECT_EQ(versionCheck(*server, ldata).errorCode(), 100000);
  EXPECT_EQ(signup(*server).errorCode(), 100000);
  ServerReply health = velmora::testing::get(server->baseUrl() + "health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.raw, "ok\n");
  for (auto& r : redeems) {
    EXPECT_EQ(r.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "answered under the lock";
  }

  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  // Unknown codes: the first ten take the address's tokens, the rest find them spent.
  int unknown = 0, spent = 0;
  for (auto& r : redeems) {
    ServerReply reply = r.get();
    unknown += reply.errorCode() == 200602;
    spent += reply.errorCode() == 200607;
  }
  EXPECT_EQ(unknown, 10);
  EXPECT_EQ(unknown + spent, int(crowd));
  EXPECT_EQ(gauge(*server, "velmora_transfer_budget_queue"), 0);
}

// A transfer request whose budget statement waits longer than the header deadline is not cut as
// one whose headers are late: they had come; its request deadline bounds it.
TEST_F(PostgresServerTest, AWaitForTheBudgetIsNotALateHeaderBlock) {
  ServerConfig c = config();
  c.headerDeadlineSeconds = 1;
  c.storeStatementTimeoutMs = 120'000;
  c.metricsAddress = "127.0.0.1";
  auto server = startServer(c);
  PGconn* lock = PQconnectdb(store.c_str());
  PQclear(PQexec(lock, "BEGIN"));
  PGresult* locked = PQexec(lock, "LOCK TABLE address_budgets IN ACCESS EXCLUSIVE MODE");
  ASSERT_EQ(PQresultStatus(locked), PGRES_COMMAND_OK) << PQresultErrorMessage(locked);
  PQclear(locked);
  auto redeem = std::async(std::launch::async, [&] {
    return post(server->baseUrl() + "transfer/redeem", "code=ABCDEFGHJK&password=neko2024&ver_app=1.0.1");
  });
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    waiting = gauge(*server, "velmora_transfer_budget_queue") == 1;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(waiting);
  // Past the header deadline, which the watchdog checks several times a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  PQclear(PQexec(lock, "COMMIT"));
  PQfinish(lock);
  ServerReply reply = redeem.get();
  EXPECT_TRUE(reply.transferred);
  EXPECT_EQ(reply.errorCode(), 200602) << reply.text;
  EXPECT_LE(gauge(*server, "velmora_limit_refusals_total{limit=\"header_deadline\"}"), 0);
}

// A code's times on PostgreSQL are the database's clock, whatever clock the instance passes: an
// instance a year off neither expires a code early or late, nor records a use before the code was
// made, nor purges a code another instance still keeps.
TEST_F(PostgresServerTest, ACodesTimesAreTheDatabasesClockNotTheInstances) {
  std::string error;
  auto storage = openPostgresStorage(store, PostgresLimits{}, &error);
  ASSERT_TRUE(storage) << error;
  constexpr std::int64_t kDay = 24 * 3600;
  const std::int64_t dbNow = std::stoll(query(store, "SELECT EXTRACT(EPOCH FROM now())::bigint").at(0));
  const std::int64_t behind = dbNow - 365 * kDay, ahead = dbNow + 365 * kDay;
  auto near = [&](const std::string& sql) {
    const std::int64_t at = std::stoll(query(store, sql).at(0));
    return at >= dbNow - 1 && at <= dbNow + 60;
  };
  std::int64_t member = 0;
  ASSERT_EQ(storage->createMember({"keys", "1.0.0", behind, 0}, &member), StoreStatus::ok);
  // Issued by an instance a year behind, for 90 days: on its clock it expired long ago.
  std::int64_t expiresAt = 0;
  ASSERT_EQ(storage->createTransfer({"code", member, "pbkdf2-sha256$1$00$00", "state", behind, behind + 90 * kDay},
                                    &expiresAt),
            StoreStatus::ok);
  EXPECT_GE(expiresAt, dbNow + 90 * kDay - 1);
  EXPECT_LE(expiresAt, dbNow + 90 * kDay + 60);
  EXPECT_TRUE(near("SELECT created_at FROM transfers"));
  EXPECT_EQ(query(store, "SELECT expires_at - created_at FROM transfers"),
            std::vector<std::string>{std::to_string(90 * kDay)});
  // A try and a redeem from an instance a year ahead: on its clock the code expired too.
  TransferRecord tried;
  ASSERT_EQ(storage->reserveTransferTry("code", ahead, 5, &tried), StoreStatus::ok);
  EXPECT_GE(tried.readAt, dbNow);
  EXPECT_LT(tried.readAt, dbNow + 60);
  std::int64_t id = 0;
  ASSERT_EQ(storage->redeemTransfer("code", ahead, {"keys-new", "1.0.0", ahead, ahead}, "", &id), StoreStatus::ok);
  EXPECT_TRUE(near("SELECT used_at FROM transfers"));
  EXPECT_TRUE(near("SELECT retired_at FROM members WHERE member_id = " + std::to_string(member)));
  EXPECT_TRUE(near("SELECT created_at FROM members WHERE member_id = " + std::to_string(id)));
  EXPECT_TRUE(near("SELECT registered_at FROM members WHERE member_id = " + std::to_string(id)));
  // The instance a year ahead purges what ended 30 days before its clock: nothing, on the database's.
  int removed = -1;
  ASSERT_EQ(storage->purgeTransfers(ahead, 30 * kDay, 16, &removed), StoreStatus::ok);
  EXPECT_EQ(removed, 0);
  std::int64_t unregistered = 0;
  ASSERT_EQ(storage->createMember({"keys-unregistered", "1.0.0", behind, 0}, &unregistered), StoreStatus::ok);
  EXPECT_TRUE(near("SELECT created_at FROM members WHERE member_id = " + std::to_string(unregistered)));
  ASSERT_EQ(storage->purgeUnregisteredMembers(ahead, 30 * kDay, 16, &removed), StoreStatus::ok);
  EXPECT_EQ(removed, 0) << "a member who signed up just now";
  EXPECT_EQ(query(store, "SELECT COUNT(*) FROM transfers"), std::vector<std::string>{"1"});
}

}  // namespace
