// The server as operators run it: nginx ends TLS (with a certificate from an authority the test
// makes) in front of two velmora-server programs on one PostgreSQL, with the project's own nginx
// configuration (server/deploy/nginx.conf.in), everything on loopback ports of the test's own.
// The game host plays through it over https with its certificate checks on; under load one
// instance is killed and restarted and the other stopped, and nothing acknowledged is lost.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "codecs/DataConverter.h"
#include "deploy/nginx_instance.h"
#include "deploy/test_authority.h"
#include "server/postgres_instance.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "server/server_program.h"
#include "server/store_proxy.h"
#include "support/host_child.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using velmora::testing::HostChild;
using velmora::testing::ServerProgram;
using velmora::testing::ServerReply;
using WallClock = std::chrono::system_clock;

constexpr const char* kTitleReady = "wait 9\n";
constexpr const char* kAccept = "touch 442 416\n";  // the choice box's accept button at 640 x 960
constexpr const char* kPassword = "Neko2024";
const std::vector<std::string> kSignupHeaders = {"UUID;", "PASSWORD: 0"};

double seconds(WallClock::time_point t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::string toJson(const rapidjson::Value& v) {
  rapidjson::StringBuffer out;
  rapidjson::Writer<rapidjson::StringBuffer> writer(out);
  v.Accept(writer);
  return out.GetString();
}

// One line of nginx's access log (the configuration's "velmora" format).
struct LogLine {
  double end = 0, took = 0;
  int status = 0;
  std::string upstreams, upstreamStatuses, method, uri;
  double start() const { return end - took; }
};

std::vector<LogLine> parseAccessLog(const std::string& text) {
  std::vector<LogLine> lines;
  std::istringstream in(text);
  for (std::string row; std::getline(in, row);) {
    LogLine l;
    std::istringstream fields(row);
    fields >> l.end >> l.took >> l.status;
    auto quoted = [&](std::string& out) {
      fields >> std::ws;
      if (fields.get() == '"') std::getline(fields, out, '"');
    };
    quoted(l.upstreams);
    quoted(l.upstreamStatuses);
    fields >> l.method >> l.uri;
    lines.push_back(l);
  }
  return lines;
}

// The first line of nginx's access log matching `uri` whose upstream statuses are `statuses`.
bool anyRetried(const std::vector<LogLine>& lines, const std::string& uri, const std::string& statuses) {
  for (const LogLine& l : lines)
    if (l.uri == uri && l.upstreamStatuses == statuses) return true;
  return false;
}

// The lines of nginx's error log that name one instance ("upstream: \"http://127.0.0.1:PORT/...").
std::vector<std::string> errorsFor(const std::string& errorLog, std::uint16_t port) {
  std::vector<std::string> found;
  std::istringstream in(errorLog);
  const std::string mark = "upstream: \"http://127.0.0.1:" + std::to_string(port) + "/";
  for (std::string row; std::getline(in, row);)
    if (row.find(mark) != std::string::npos) found.push_back(row);
  return found;
}

class Deployment : public ::testing::Test {
 protected:
  void SetUp() override {
    if (velmora::testing::findNginx().empty()) {
      // CI installs nginx (scripts/install-deps.sh); there a missing one is a fault, not a skip.
      const char* ci = std::getenv("CI");
      ASSERT_FALSE(ci && std::string(ci) == "true") << "nginx is not installed in CI";
      GTEST_SKIP()
          << "nginx is not installed (scripts/install-deps.sh installs it); the deployment is not tried";
    }
    std::string why;
    ASSERT_TRUE(postgres.start(&why)) << "PostgreSQL did not start: " << why;
    store = postgres.createDatabase("deploy", &why);
    ASSERT_FALSE(store.empty()) << why;
    std::ofstream(secretFile()) << "6a1f0c2e9b8d7a6f5e4d3c2b1a09f8e7d6c5b4a39281706f5e4d3c2b1a098f7e";
    fs::permissions(secretFile(), fs::perms::owner_read | fs::perms::owner_write);
    authority.writeCertificate(dir / "ca.pem");
    authority.issueServerCertificate("127.0.0.1", dir / "server.pem", dir / "server.key");
    velmora::testing::TestAuthority("Elsewhere CA").writeCertificate(dir / "other-ca.pem");

    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(startInstance(i, "127.0.0.1:0")) << readFile(logOf(i));
      ports[i] = instances[i]->port();
    }
    const std::uint16_t nginxPort = velmora::testing::freeLoopbackPort();
    fs::create_directory(dir / "nginx");
    nginx = std::make_unique<velmora::testing::NginxInstance>(
        dir / "nginx",
        std::map<std::string, std::string>{{"LISTEN", "127.0.0.1:" + std::to_string(nginxPort)},
                                           {"INSTANCE_A", "127.0.0.1:" + std::to_string(ports[0])},
                                           {"INSTANCE_B", "127.0.0.1:" + std::to_string(ports[1])},
                                           {"CERTIFICATE", (dir / "server.pem").string()},
                                           {"CERTIFICATE_KEY", (dir / "server.key").string()}});
    ASSERT_TRUE(nginx->start(nginxPort, &why)) << why;
    base = "https://127.0.0.1:" + std::to_string(nginxPort) + "/";
  }

  void TearDown() override {
    if (nginx) nginx->stop();
    for (auto& instance : instances)
      if (instance) instance->terminate();
  }

  fs::path secretFile() const { return dir / "secret"; }
  fs::path logOf(int i) const {
    return dir / ("instance-" + std::to_string(i) + "-" + std::to_string(starts[i]) + ".log");
  }
  std::string readFile(const fs::path& p) const { return velmora::testing::readFile(p); }

  // Instance i (again) on `listen`, on the shared store and secret, believing nginx's
  // X-Forwarded-For. The sign-up and transfer limits are off: every client here is 127.0.0.1.
  // `through`: the store's URL for this instance (default the store's own).
  bool startInstance(int i, const std::string& listen, const std::string& through = "") {
    ++starts[i];
    instances[i] = std::make_unique<ServerProgram>(
        logOf(i),
        std::vector<std::string>{"--store", through.empty() ? store : through, "--secret-file",
                                 secretFile().string(), "--threads", "2", "--signup-limit", "0",
                                 "--transfer-issue-limit", "0", "--trusted-proxy", "127.0.0.1/32",
                                 "--access-log", "none", "--metrics-listen", "127.0.0.1:0"},
        listen);
    return !instances[i]->baseUrl().empty();
  }

  std::string hostOptions(const fs::path& caBundle) const {
    return "--fast --no-java --size 640x960 --server-url " + base + " --ca-bundle '" + caBundle.string() +
           "'";
  }

  // One value of the store, or "" when the query has no row.
  std::string query(const std::string& sql) {
    PGconn* conn = PQconnectdb(store.c_str());
    PGresult* rows = PQexec(conn, sql.c_str());
    std::string value;
    EXPECT_EQ(PQresultStatus(rows), PGRES_TUPLES_OK) << PQerrorMessage(conn) << sql;
    if (PQresultStatus(rows) == PGRES_TUPLES_OK && PQntuples(rows) > 0) value = PQgetvalue(rows, 0, 0);
    PQclear(rows);
    PQfinish(conn);
    return value;
  }

  velmora::testing::TempDir dir{"velmora-deploy"};
  velmora::testing::PostgresInstance postgres;
  velmora::testing::TestAuthority authority{"Velmora Test CA"};
  std::string store;
  std::unique_ptr<ServerProgram> instances[2];
  std::uint16_t ports[2] = {0, 0};
  int starts[2] = {0, 0};
  std::unique_ptr<velmora::testing::NginxInstance> nginx;
  std::string base;
};

TEST_F(Deployment, TheGamePlaysItsTitleChainAndATransferOverHttpsAndRefusesAnotherAuthority) {
  const fs::path ca = dir / "ca.pem";
  // The old phone's first start: sign-up, version check and ad settings through nginx.
  HostChild old("deploy-old");
  const auto first =
      old.run(std::string(kTitleReady) + "touch 320 480\nwait 3\ndump first.json\n", hostOptions(ca));
  ASSERT_EQ(first.exitCode, 0) << first.err;
  rapidjson::Document atFirst = old.dump("first.json");
  ASSERT_STREQ(atFirst["scene"].GetString(), "GameScene") << first.err;
  const int oldMember = atFirst["prefs"]["userId"].GetInt();
  EXPECT_EQ(query("SELECT count(*) FROM members WHERE member_id = " + std::to_string(oldMember)), "1");

  // With its tutorial done and coins saved, its settings panel issues a code.
  rapidjson::Value& state = atFirst["gameData"];
  state["tutoStep"] = 15;
  state["coin"] = 4242;
  fs::remove(old.dataDir() / "hdb");
  ASSERT_EQ(old.savetool("import '" + (old.dataDir() / "hdb").string() + "'", toJson(state)), 0);
  const auto issued = old.run(std::string(kTitleReady) +
                                  "touch 320 480\nwait 3\n"
                                  "touch Button_Menu\nwait 0.5\n"
                                  "touch Sprite_Menu_Win/Button_Setting\nwait 0.5\n"
                                  "touch SettingNode/Sprite_Win/Button_Transfer\nwait 0.5\n"
                                  "touch TextField_Issue_Password\ntype " +
                                  kPassword +
                                  "\nkey return\nwait 0.2\n"
                                  "touch Button_Issue\nwait 1\ndump issued.json\n",
                              hostOptions(ca));
  ASSERT_EQ(issued.exitCode, 0) << issued.err;
  const rapidjson::Document afterIssue = old.dump("issued.json");
  const rapidjson::Value* codeNode = velmora::testing::nodeEndingWith(afterIssue, "Node_Issued/Text_Code");
  ASSERT_NE(codeNode, nullptr);
  const std::string code = (*codeNode)["text"].GetString();
  ASSERT_EQ(code.size(), 10u);

  // The new phone redeems it and plays on with the old phone's game.
  HostChild fresh("deploy-new");
  const auto redeemed = fresh.run(std::string(kTitleReady) +
                                      "touch Button_Transfer\nwait 0.5\n"
                                      "touch TextField_Enter_Code\ntype " +
                                      code +
                                      "\n"
                                      "touch TextField_Enter_Password\ntype " +
                                      kPassword +
                                      "\nkey return\nwait 0.2\n"
                                      "touch Button_Redeem\nwait 0.5\n" +
                                      kAccept + "wait 1\nwait 5\ntouch 320 480\nwait 3\ndump playing.json\n",
                                  hostOptions(ca));
  ASSERT_EQ(redeemed.exitCode, 0) << redeemed.err;
  const rapidjson::Document playing = fresh.dump("playing.json");
  EXPECT_STREQ(playing["scene"].GetString(), "GameScene");
  EXPECT_EQ(playing["gameData"]["coin"].GetInt(), 4242);
  const int newMember = playing["prefs"]["userId"].GetInt();
  EXPECT_NE(newMember, oldMember);
  EXPECT_EQ(
      query("SELECT retired_at IS NOT NULL FROM members WHERE member_id = " + std::to_string(oldMember)),
      "t");
  EXPECT_EQ(query("SELECT retired_at IS NULL FROM members WHERE member_id = " + std::to_string(newMember)),
            "t");

  // A phone that trusts another authority refuses nginx's certificate: the communication message,
  // still on the title, nothing stored.
  HostChild stranger("deploy-stranger");
  const auto refused = stranger.run(std::string(kTitleReady) + "touch 320 480\nwait 3\ndump refused.json\n",
                                    hostOptions(dir / "other-ca.pem"));
  ASSERT_EQ(refused.exitCode, 0) << refused.err;
  const rapidjson::Document atRefusal = stranger.dump("refused.json");
  EXPECT_STREQ(atRefusal["scene"].GetString(), "TitleScene");
  EXPECT_TRUE(velmora::testing::showedMessage(atRefusal, velmora::testing::kCommunicationErrorText));
  EXPECT_FALSE(atRefusal["prefs"].HasMember("preRequestData") &&
               !std::string(atRefusal["prefs"]["preRequestData"].GetString()).empty());

  // Every exchange went through nginx, and both instances served some of them.
  const auto lines = parseAccessLog(nginx->accessLog());
  bool served[2] = {false, false};
  for (const LogLine& l : lines) {
    EXPECT_LT(l.status, 500) << l.method << " " << l.uri << " " << l.upstreams;
    for (int i = 0; i < 2; ++i)
      served[i] |= l.upstreams.find(":" + std::to_string(ports[i])) != std::string::npos;
  }
  EXPECT_TRUE(served[0] && served[1]) << nginx->accessLog();
}

// What one load client did: an exchange, when it began and ended, and whether it was acknowledged.
struct Exchange {
  std::string what;
  double start = 0, end = 0;
  bool acknowledged = false;
};

struct Acknowledged {
  std::mutex mutex;
  std::vector<Exchange> exchanges;
  std::vector<long> signedUp, registered;
  std::vector<std::pair<long, long>> transferred;  // old member, new member
};

TEST_F(Deployment, UnderLoadAKilledInstanceLosesNothingAcknowledgedAndAStoppedOneAnswersWhatItTook) {
  const std::string ca = (dir / "ca.pem").string();
  const ServerReply probe =
      velmora::testing::post(base + "entry/pre_entry", "ver_app=1&type=2", kSignupHeaders, ca);
  ASSERT_EQ(probe.errorCode(), 100000) << probe.status << " " << nginx->errorLog();
  // The metrics are the operators': nginx answers 404 for them itself and forwards nothing.
  const ServerReply metrics = velmora::testing::get(base + "metrics", ca);
  EXPECT_EQ(metrics.status, 404);
  EXPECT_EQ(metrics.raw.find("velmora_"), std::string::npos) << metrics.raw;
  const std::string notForwarded = " 404 \"-\" \"-\" GET /metrics";
  for (int i = 0; i < 200 && nginx->accessLog().find(notForwarded) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // nginx writes its line after the answer
  }
  EXPECT_NE(nginx->accessLog().find(notForwarded), std::string::npos) << nginx->accessLog();

  // wrk sends version checks through nginx for the whole run (5 s).
  const fs::path script = dir / "version-check.lua";
  std::ofstream(script) << "wrk.method = \"POST\"\nwrk.body = \"ldata=" << velmora::testing::ldataOf(probe)
                        << "&ver_app=1&ver=0.0.0&size=l\"\n";
  const fs::path wrkOut = dir / "wrk.txt";
  const std::string wrk = "wrk -t1 -c4 -d5s --timeout 10s -s '" + script.string() + "' " + base +
                          "ver/cf >'" + wrkOut.string() + "' 2>&1";
  std::thread load([&] { std::system(wrk.c_str()); });

  // Three clients sign up and register, and now and then move a game with a transfer code.
  Acknowledged acked;
  std::atomic<bool> stop{false};
  std::atomic<int> transfersLeft{4};
  const std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":77})"));
  auto exchange = [&](const std::string& what, const std::string& path, const std::string& body,
                      const std::vector<std::string>& headers) {
    Exchange e{what, seconds(WallClock::now())};
    ServerReply reply = velmora::testing::post(base + path, body, headers, ca);
    e.end = seconds(WallClock::now());
    e.acknowledged = reply.errorCode() == 100000;
    std::lock_guard lock(acked.mutex);
    acked.exchanges.push_back(e);
    return reply;
  };
  std::vector<std::thread> clients;
  for (int c = 0; c < 3; ++c) {
    clients.emplace_back([&] {
      for (int round = 0; round < 10'000 && !stop; ++round) {
        ServerReply signup = exchange("sign-up", "entry/pre_entry", "ver_app=1&type=2", kSignupHeaders);
        if (signup.errorCode() != 100000) continue;
        const long member = signup.json()["member_id"].GetInt64();
        const std::string ldata = velmora::testing::ldataOf(signup);
        {
          std::lock_guard lock(acked.mutex);
          acked.signedUp.push_back(member);
        }
        if (exchange("registration", "entry/regist", "ldata=" + ldata, {}).errorCode() == 100000) {
          std::lock_guard lock(acked.mutex);
          acked.registered.push_back(member);
        }
        if (round % 4 != 3 || transfersLeft.fetch_sub(1) <= 0) continue;
        ServerReply issue = exchange("transfer issue", "transfer/issue",
                                     "ldata=" + ldata + "&password=" + kPassword + "&state=" + state, {});
        if (issue.errorCode() != 100000) continue;
        ServerReply redeem = exchange(
            "transfer redeem", "transfer/redeem",
            "code=" + std::string(issue.json()["transfer_code"].GetString()) + "&password=" + kPassword, {});
        if (redeem.errorCode() != 100000) continue;
        std::lock_guard lock(acked.mutex);
        acked.transferred.emplace_back(member, redeem.json()["member_id"].GetInt64());
      }
    });
  }

  // One second in, instance A is killed and started again on its port.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double killed = seconds(WallClock::now());
  instances[0]->signal(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(instances[0]->wait()));
  ASSERT_TRUE(startInstance(0, "127.0.0.1:" + std::to_string(ports[0]))) << readFile(logOf(0));
  const double restarted = seconds(WallClock::now());

  // Once nginx sends requests to A again (it leaves a failed instance out for one to two seconds:
  // it counts whole seconds), instance B is stopped: it refuses new connections at once and ends
  // within its drain. Stopped while A is still left out, nginx would have no instance for a moment.
  bool restartedServes = false;
  for (int i = 0; i < 1000 && !restartedServes; ++i) {
    for (const LogLine& l : parseAccessLog(nginx->accessLog())) {
      const std::string last = l.upstreams.substr(l.upstreams.rfind(' ') + 1);  // the instance that answered
      restartedServes |=
          l.status == 200 && l.start() > restarted && last == "127.0.0.1:" + std::to_string(ports[0]);
    }
    if (!restartedServes) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(restartedServes) << "the restarted instance serves again";
  const auto terminated = std::chrono::steady_clock::now();
  instances[1]->signal(SIGTERM);
  bool refusing = false;
  for (int i = 0; i < 100 && !refusing; ++i) {
    refusing = !velmora::testing::RawConnection(ports[1]).isOpen();
    if (!refusing) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const int stopStatus = instances[1]->wait();
  const auto drained = std::chrono::steady_clock::now() - terminated;

  load.join();
  stop = true;
  for (auto& t : clients) t.join();
  nginx->stop();

  EXPECT_TRUE(refusing) << "a stopping instance still takes connections";
  ASSERT_TRUE(WIFEXITED(stopStatus)) << "signal " << WTERMSIG(stopStatus) << "\n" << readFile(logOf(1));
  EXPECT_EQ(WEXITSTATUS(stopStatus), 0);
  EXPECT_LT(drained, std::chrono::seconds(6));

  // wrk's version checks never failed: nginx sent the ones the killed instance dropped to the other.
  const std::string wrkText = readFile(wrkOut);
  EXPECT_NE(wrkText.find("requests in"), std::string::npos) << wrkText;
  EXPECT_EQ(wrkText.find("Non-2xx"), std::string::npos) << wrkText;
  EXPECT_EQ(wrkText.find("Socket errors"), std::string::npos) << wrkText;

  // A request failed only when it was on the killed instance at the moment it was killed.
  constexpr double slack = 0.05;
  const auto lines = parseAccessLog(nginx->accessLog());
  int failedOnTheKilled = 0;
  for (const LogLine& l : lines) {
    if (l.status >= 500) {
      ++failedOnTheKilled;
      EXPECT_NE(l.upstreams.find(":" + std::to_string(ports[0])), std::string::npos)
          << l.uri << " " << l.upstreams;
      EXPECT_LE(l.start(), killed + slack) << l.uri;
      EXPECT_GE(l.end, killed - slack) << l.uri;
    }
  }
  for (const Exchange& e : acked.exchanges) {
    if (e.acknowledged) continue;
    EXPECT_LE(e.start, killed + slack) << e.what << " failed outside the kill";
    EXPECT_GE(e.end, killed - slack) << e.what << " failed outside the kill";
  }
  // The stopped instance dropped nothing it took: nginx met only connections that never reached it,
  // refused, or reset before the handshake ended (one still in the kernel's queue when the
  // listener closed); nginx sent nothing on those and passed the request to the other instance.
  for (const std::string& row : errorsFor(nginx->errorLog(), ports[1]))
    if (row.find("[error]") != std::string::npos) {
      const bool neverTaken = row.find("Connection refused") != std::string::npos ||
                              (row.find("Connection reset by peer") != std::string::npos &&
                               row.find("while connecting to upstream") != std::string::npos);
      EXPECT_TRUE(neverTaken) << row;
    }

  // Every acknowledged change is in the store.
  ASSERT_FALSE(acked.signedUp.empty());
  for (long m : acked.signedUp)
    EXPECT_EQ(query("SELECT count(*) FROM members WHERE member_id = " + std::to_string(m)), "1") << m;
  for (long m : acked.registered)
    EXPECT_EQ(query("SELECT registered_at IS NOT NULL FROM members WHERE member_id = " + std::to_string(m)),
              "t")
        << m;
  for (const auto& [from, to] : acked.transferred) {
    EXPECT_EQ(query("SELECT retired_at IS NOT NULL FROM members WHERE member_id = " + std::to_string(from)),
              "t");
    EXPECT_EQ(query("SELECT retired_at IS NULL FROM members WHERE member_id = " + std::to_string(to)), "t");
  }
  std::cout << "deployment: " << acked.signedUp.size() << " sign-ups, " << acked.registered.size()
            << " registrations, " << acked.transferred.size() << " transfers acknowledged; "
            << failedOnTheKilled << " requests failed with the killed instance; B drained in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(drained).count() << " ms\n"
            << wrkText;
}

}  // namespace

namespace {

// One instance reaches the database through a proxy that is then partitioned: its readiness fails
// while the other's holds, and every version check through nginx is answered (the instance's
// store-error answer sent to the other instance) within a few seconds; after the heal the instance
// is ready again within seconds.
TEST_F(Deployment, AnInstanceCutOffFromItsStoreIsNotReadyAndItsVersionChecksGoToTheOther) {
  const std::string ca = (dir / "ca.pem").string();
  velmora::testing::StoreProxy proxy(postgres.socketPath());
  std::string why;
  ASSERT_TRUE(proxy.start(&why)) << why;
  instances[0]->terminate();
  ASSERT_TRUE(
      startInstance(0, "127.0.0.1:" + std::to_string(ports[0]), postgres.tcpUrl("deploy", proxy.port())))
      << readFile(logOf(0));
  const std::string direct[2] = {instances[0]->baseUrl(), instances[1]->baseUrl()};
  const ServerReply member =
      velmora::testing::post(base + "entry/pre_entry", "ver_app=1&type=2", kSignupHeaders, ca);
  ASSERT_EQ(member.errorCode(), 100000) << member.status << " " << nginx->errorLog();
  const std::string check = "ldata=" + velmora::testing::ldataOf(member) + "&ver_app=1&ver=0.0.0&size=l";
  EXPECT_EQ(velmora::testing::get(direct[0] + "ready").status, 200);

  proxy.partition();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int checks = 0;
  while (std::chrono::steady_clock::now() < until) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(velmora::testing::post(base + "ver/cf", check, {}, ca).errorCode(), 100000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ++checks;
  }
  EXPECT_EQ(velmora::testing::get(direct[0] + "ready").status, 503);
  EXPECT_EQ(velmora::testing::get(direct[1] + "ready").status, 200);
  EXPECT_GT(checks, 2);
  EXPECT_TRUE(anyRetried(parseAccessLog(nginx->accessLog()), "/ver/cf", "500, 200")) << nginx->accessLog();

  proxy.heal();
  const auto healed = std::chrono::steady_clock::now();
  while (velmora::testing::get(direct[0] + "ready").status != 200 &&
         std::chrono::steady_clock::now() - healed < std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(velmora::testing::get(direct[0] + "ready").status, 200) << "not ready within 5 s of the heal";
  instances[0]->terminate();
}

}  // namespace
