// The server when the network to its PostgreSQL store fails, made by a proxy between the instance
// and the database: a partition costs a bounded wait and heals within seconds, the readiness
// endpoint says when the store cannot be reached, and after a partition, loss or resets at many
// instants every acknowledged write is in the store and every game is on exactly one phone.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/server_client.h"
#include "server/store_proxy.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::get;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::PostgresInstance;
using velmora::testing::ServerReply;
using velmora::testing::StoreProxy;
using velmora::testing::TempDir;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kState = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":77})"));

// The first column of the first row of a query on the store, or "" when it failed.
std::string scalar(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* r = PQexec(conn, sql.c_str());
  std::string value = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? PQgetvalue(r, 0, 0) : "";
  PQclear(r);
  PQfinish(conn);
  return value;
}

long long millisSince(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

std::int64_t memberIdOf(const ServerReply& reply) {
  auto json = reply.json();
  return json.IsObject() && json.HasMember("member_id") ? json["member_id"].GetInt64() : 0;
}

class StoreFaultTest : public testing::Test {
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
    std::string name = std::string("f_") + testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? char(std::tolower(ch)) : '_';
    direct = postgres->createDatabase(name, &why);
    ASSERT_FALSE(direct.empty()) << why;
    proxy = std::make_unique<StoreProxy>(postgres->socketPath());
    ASSERT_TRUE(proxy->start(&why)) << why;
    database = name;
  }
  void TearDown() override {
    servers.clear();
    proxy.reset();
  }

  // Small bounds, so that each fault's cost shows in a short test.
  ServerConfig config(bool throughProxy) const {
    ServerConfig c;
    c.port = 0;
    c.store = throughProxy ? postgres->tcpUrl(database, proxy->port()) : direct;
    c.secretFile = dir.path() / "secret";
    c.threads = 3;
    c.accessLog = "";
    c.signupsPerMinute = 0;
    c.transferIssuesPerMinute = 0;
    c.transferFailuresPerMinute = 0;
    c.transferKdfIterations = 1000;
    c.hashesPerSecond = 0;
    c.storeStatementTimeoutMs = 500;
    c.storeLookupBudgetMs = 100;
    c.storePoolWaitMs = 300;
    c.storeTcpUserTimeoutMs = 1000;
    c.storeKeepaliveSeconds = 1;
    return c;
  }

  GameServer& startServer(ServerConfig c) {
    servers.push_back(std::make_unique<GameServer>(std::move(c)));
    std::string error;
    EXPECT_TRUE(servers.back()->start(&error)) << error;
    return *servers.back();
  }

  static ServerReply signup(const GameServer& s) {
    return post(s.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
  }
  static ServerReply versionCheck(const GameServer& s, const std::string& ldata) {
    return post(s.baseUrl() + "ver/cf", "ldata=" + ldata + "&ver_app=1.0.0&ver=0.0.0&size=l");
  }
  static ServerReply issue(const GameServer& s, const std::string& ldata) {
    return post(s.baseUrl() + "transfer/issue", "ldata=" + ldata + "&password=neko2024&state=" + kState);
  }
  static ServerReply redeem(const GameServer& s, const std::string& code) {
    return post(s.baseUrl() + "transfer/redeem", "code=" + code + "&password=neko2024&ver_app=1.0.1");
  }
  // Members matching `where`.
  std::size_t count(const std::string& where) const {
    return std::size_t(std::stoll("0" + scalar(direct, "SELECT count(*) FROM members WHERE " + where)));
  }
  static std::string idArray(const std::vector<std::int64_t>& ids) {
    std::string text = "'{";
    for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
    return text + "}'::bigint[]";
  }
  static long ready(const GameServer& s) { return get(s.baseUrl() + "ready").status; }

  // Asks until the version check succeeds; answers how long that took, or -1 after `limit`.
  static long long untilServed(const GameServer& s, const std::string& ldata, milliseconds limit) {
    auto start = Clock::now();
    while (Clock::now() - start < limit) {
      if (versionCheck(s, ldata).errorCode() == 100000) return millisSince(start);
      std::this_thread::sleep_for(milliseconds(50));
    }
    return -1;
  }

  static PostgresInstance* postgres;
  static std::string* startError;
  TempDir dir;
  std::string direct;    // the database's URL on its own socket
  std::string database;  // its name
  std::unique_ptr<StoreProxy> proxy;
  std::vector<std::unique_ptr<GameServer>> servers;
};

PostgresInstance* StoreFaultTest::postgres = nullptr;
std::string* StoreFaultTest::startError = nullptr;

// The most a store request may take under the bounds of config(): the lookup budget, a second try
// within the statement timeout (and the client's margin), a wait for a pooled connection, and
// slack for a loaded machine.
constexpr long long kBoundMs = 100 + 600 + 300 + 1000;

TEST_F(StoreFaultTest, APartitionCostsABoundedWaitIsNotReadyAndHealsWithinSeconds) {
  GameServer& server = startServer(config(true));
  std::string ldata = ldataOf(signup(server));
  ASSERT_EQ(versionCheck(server, ldata).errorCode(), 100000);
  EXPECT_EQ(ready(server), 200);

  proxy->partition();
  for (int i = 0; i < 3; ++i) {
    auto start = Clock::now();
    EXPECT_EQ(versionCheck(server, ldata).errorCode(), 300000) << "check " << i;
    EXPECT_LT(millisSince(start), kBoundMs) << "check " << i;
  }
  auto start = Clock::now();
  EXPECT_EQ(signup(server).errorCode(), 300000);
  EXPECT_LT(millisSince(start), kBoundMs);
  start = Clock::now();
  EXPECT_EQ(ready(server), 503);
  EXPECT_LT(millisSince(start), kBoundMs);
  // /health is the process's liveness and says nothing of the store.
  EXPECT_EQ(get(server.baseUrl() + "health").status, 200);
  std::string metrics = get(server.baseUrl() + "metrics").raw;
  EXPECT_NE(metrics.find("velmora_store_errors_total 4\n"), std::string::npos) << metrics;

  proxy->heal();
  long long healed = untilServed(server, ldata, std::chrono::seconds(5));
  EXPECT_GE(healed, 0) << "not served within 5 s of the heal";
  EXPECT_EQ(ready(server), 200);
}

// Sends a sign-up on a connection of its own and resets that connection at once (a phone that
// lost its network), so that the answer has nowhere to go.
void signupAndLeave(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    std::string body = "ver_app=1.0.0&type=2";
    std::string request =
        "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body;
    [[maybe_unused]] ssize_t n = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(milliseconds(200));  // the request is taken
    linger hard{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  }
  ::close(fd);
}

// A request that waits for the store longer than the idle-connection timeout is answered all the
// same (the timeout counts only idle connections), and the access log says which answers reached
// their client and which did not.
TEST_F(StoreFaultTest, ARequestSlowerThanTheIdleTimeoutIsAnsweredAndTheLogSaysWhatWasDelivered) {
  ServerConfig c = config(true);
  c.connectionTimeoutSeconds = 1;
  // One request thread: every connection waits behind the one whose request waits for the store.
  c.threads = 1;
  c.storeConnections = 3;
  c.storeStatementTimeoutMs = 2000;
  c.storePoolWaitMs = 2000;
  c.storeLookupBudgetMs = 2000;
  c.accessLog = (dir.path() / "access.log").string();
  GameServer& server = startServer(c);
  ServerReply member = signup(server);
  ASSERT_EQ(member.errorCode(), 100000);
  proxy->partition();
  signupAndLeave(server.port());
  // A sign-up waits on its request thread, a version check suspended while its lookup is out.
  for (bool suspended : {false, true}) {
    auto start = Clock::now();
    ServerReply slow = suspended ? versionCheck(server, ldataOf(member)) : signup(server);
    EXPECT_TRUE(slow.transferred) << "the connection was cut without an answer";
    EXPECT_EQ(slow.errorCode(), 300000);
    EXPECT_GE(millisSince(start), 1500);
  }
  proxy->heal();
  servers.clear();
  std::ifstream in(dir.path() / "access.log");
  std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_NE(log.find(" POST /entry/pre_entry 200 100000 "), std::string::npos) << log;
  EXPECT_NE(log.find(" POST /entry/pre_entry 500 300000 "), std::string::npos) << log;
  EXPECT_NE(log.find(" POST /ver/cf 500 300000 "), std::string::npos) << log;
  EXPECT_NE(log.find(" POST /entry/pre_entry 499 300000 20 0 "), std::string::npos) << log;
}

// A redeem that waits for its member's row (locked by another session) longer than the request
// deadline allows is answered with the store error before its deadline, and nothing of it stays:
// the code is unused and the old phone still plays, so the same redeem succeeds afterwards.
TEST_F(StoreFaultTest, ARequestPastItsDeadlineIsAnsweredInTimeAndLeavesNothingUncommitted) {
  ServerConfig c = config(false);
  c.requestDeadlineSeconds = 2;
  c.storeStatementTimeoutMs = 20000;
  c.storePoolWaitMs = 20000;
  GameServer& server = startServer(c);
  ServerReply member = signup(server);
  auto json = issue(server, ldataOf(member)).json();
  ASSERT_TRUE(json.IsObject() && json.HasMember("transfer_code"));
  std::string code = json["transfer_code"].GetString();
  const std::string id = std::to_string(memberIdOf(member));

  PGconn* holder = PQconnectdb(direct.c_str());
  PQclear(PQexec(holder, "BEGIN"));
  PGresult* locked =
      PQexec(holder, ("SELECT 1 FROM members WHERE member_id = " + id + " FOR UPDATE").c_str());
  ASSERT_EQ(PQresultStatus(locked), PGRES_TUPLES_OK);
  PQclear(locked);
  auto start = Clock::now();
  ServerReply late = redeem(server, code);
  long long took = millisSince(start);
  PQclear(PQexec(holder, "ROLLBACK"));
  PQfinish(holder);
  EXPECT_TRUE(late.transferred) << "cut without an answer after " << took << " ms";
  EXPECT_EQ(late.errorCode(), 300000);
  EXPECT_LT(took, 2000);

  EXPECT_EQ(scalar(direct, "SELECT count(*) FROM transfers WHERE used_at IS NOT NULL"), "0");
  EXPECT_EQ(scalar(direct, "SELECT retired_at IS NULL FROM members WHERE member_id = " + id), "t");
  EXPECT_EQ(redeem(server, code).errorCode(), 100000);
}

// Two instances whose clocks are 20 minutes apart take one address's transfer budget together:
// it holds exactly, since the shared buckets run on the database's clock. (On the instances' own
// clocks, the fast one saw the slow one's bucket as refilled long ago.)
TEST_F(StoreFaultTest, InstancesWithClocksTenMinutesOffKeepOneAddressBudgetExact) {
  auto shifted = [](int seconds) {
    return [seconds] {
      auto now = std::chrono::system_clock::now().time_since_epoch() + std::chrono::seconds(seconds);
      return std::chrono::steady_clock::time_point{} +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(now);
    };
  };
  ServerConfig c = config(false);
  c.transferIssuesPerMinute = 1;
  c.transferIssueBurst = 5;
  c.limitClock = shifted(-600);
  GameServer& slow = startServer(c);
  c.limitClock = shifted(600);
  GameServer& fast = startServer(c);
  std::string ldata = ldataOf(signup(slow));
  int issued = 0;
  for (const GameServer* s : {&slow, &slow, &slow, &slow, &slow, &fast, &fast, &fast, &slow, &fast}) {
    int answer = issue(*s, ldata).errorCode();
    EXPECT_TRUE(answer == 100000 || answer == 200608) << answer;
    issued += answer == 100000;
  }
  EXPECT_EQ(issued, 5);
}

// One phone's game moved with a transfer code, and what each answer acknowledged.
struct Moves {
  std::vector<std::int64_t> signedUp;                           // acknowledged sign-ups
  std::vector<std::pair<std::int64_t, std::int64_t>> redeemed;  // old member, new member
  int failed = 0;                                               // exchanges answered with an error
};

// Sign-ups, issues and redeems on both instances in turn until `stop`; the first instance reaches
// the store through the proxy.
Moves runLoad(const GameServer& faulted, const GameServer& clean, const std::atomic<bool>& stop) {
  Moves moves;
  const GameServer* instances[] = {&faulted, &clean};
  for (int round = 0; !stop.load(); ++round) {
    const GameServer& a = *instances[round % 2];
    const GameServer& b = *instances[(round + 1) % 2];
    ServerReply up = post(a.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
    if (up.errorCode() != 100000) {
      ++moves.failed;
      continue;
    }
    moves.signedUp.push_back(memberIdOf(up));
    ServerReply code =
        post(b.baseUrl() + "transfer/issue", "ldata=" + ldataOf(up) + "&password=neko2024&state=" + kState);
    auto json = code.json();
    if (code.errorCode() != 100000 || !json.HasMember("transfer_code")) {
      ++moves.failed;
      continue;
    }
    std::string transferCode = json["transfer_code"].GetString();
    ServerReply moved =
        post(a.baseUrl() + "transfer/redeem", "code=" + transferCode + "&password=neko2024&ver_app=1.0.1");
    if (moved.errorCode() == 100000) {
      moves.redeemed.emplace_back(memberIdOf(up), memberIdOf(moved));
    } else {
      ++moves.failed;
    }
  }
  return moves;
}

enum class Fault { partition, loss, resets };

struct FaultCase {
  const char* name;
  Fault fault;
};

TEST_F(StoreFaultTest, EveryAcknowledgedWriteStaysAndNoGameIsOnTwoPhonesOrNoneAfterEachFault) {
  const FaultCase cases[] = {
      {"partition", Fault::partition}, {"loss", Fault::loss}, {"resets", Fault::resets}};
  GameServer& faulted = startServer(config(true));
  GameServer& clean = startServer(config(false));
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> stop{false};
    Moves moves;
    std::thread load([&] { moves = runLoad(faulted, clean, stop); });
    std::this_thread::sleep_for(milliseconds(300));
    switch (c.fault) {
      case Fault::partition:
        proxy->partition();
        std::this_thread::sleep_for(milliseconds(1500));
        proxy->heal();
        break;
      case Fault::loss:
        proxy->setLoss(0.3, milliseconds(300));
        std::this_thread::sleep_for(milliseconds(2000));
        proxy->setLoss(0, milliseconds(0));
        break;
      case Fault::resets:
        // At many instants of the exchanges: mid-statement, mid-transaction, between requests.
        for (int i = 0; i < 20; ++i) {
          proxy->resetAll();
          std::this_thread::sleep_for(milliseconds(37 + 11 * (i % 5)));
        }
        break;
    }
    std::this_thread::sleep_for(milliseconds(1000));
    stop.store(true);
    load.join();
    EXPECT_FALSE(moves.signedUp.empty());
    EXPECT_FALSE(moves.redeemed.empty());
    if (c.fault != Fault::loss) {
      EXPECT_GT(moves.failed, 0) << "the fault did not reach the load";
    }
    std::vector<std::int64_t> from, to;
    for (auto [old, fresh] : moves.redeemed) {
      from.push_back(old);
      to.push_back(fresh);
    }
    EXPECT_EQ(count("member_id = ANY(" + idArray(moves.signedUp) + ")"), moves.signedUp.size())
        << "an acknowledged sign-up is missing";
    EXPECT_EQ(count("member_id = ANY(" + idArray(from) + ") AND retired_at IS NOT NULL"), from.size())
        << "an old phone still plays after its game moved";
    EXPECT_EQ(count("member_id = ANY(" + idArray(to) + ") AND retired_at IS NULL"), to.size())
        << "a new phone did not get its game";
    // Whatever was answered: a code is used exactly when its member retired, in one transaction.
    EXPECT_EQ(scalar(direct, "SELECT count(*) FROM transfers WHERE used_at IS NOT NULL"),
              scalar(direct, "SELECT count(*) FROM members WHERE retired_at IS NOT NULL"));
    // And the instance serves again.
    std::string ldata = ldataOf(signup(clean));
    EXPECT_GE(untilServed(faulted, ldata, std::chrono::seconds(5)), 0)
        << "not served within 5 s after the fault";
  }
}

}  // namespace
