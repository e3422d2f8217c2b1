// The transfer code end to end against a server on loopback: issue with the old device's ldata,
// redeem on the new device, and every way a redeem is refused.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <mutex>
#include <condition_variable>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "support/temp_dir.h"
#include "transfer_secret.h"

namespace {

using namespace velmora::server;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

// The form in which a game state travels: Base64 around an LZ4 block of JSON. IssueRefusesBadInput
// shows that other forms are refused.
const std::string kState = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":1234})"));

void execute(const std::filesystem::path& db, const std::string& sql) {
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  // The server's sweeper and sign-up writer take the write lock now and then: wait for it.
  sqlite3_busy_timeout(handle, 5000);
  EXPECT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
  sqlite3_close(handle);
}

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class TransferTest : public testing::Test {
 protected:
  void SetUp() override {
    ServerConfig c;
    c.port = 0;
    c.dataDir = dir.path() / "data";
    c.accessLog = "";
    c.threads = 4;
    c.transferKdfIterations = 1000;  // the real cost is the default's; the tests check behaviour
    c.transferFailureBurst = 8;
    c.transferIssuesPerMinute = 0;  // TransferIssueLimitTest checks the limit
    c.hashesPerSecond = 0;          // TransferHashTest checks the budget
    c.sweepIntervalMs = 10;         // the store's sweeper goes round often
    configure(c);
    server = std::make_unique<GameServer>(c);
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    oldDevice = ldataOf(call("entry/pre_entry", "ver_app=1.0.0&type=2"));
  }

  virtual void configure(ServerConfig&) {}

  ServerReply call(const std::string& path, const std::string& body) { return post(server->baseUrl() + path, body); }
  ServerReply issue(const std::string& ldata, const std::string& password = "neko2024") {
    return call("transfer/issue", "ldata=" + ldata + "&password=" + password + "&state=" + kState);
  }
  ServerReply redeem(const std::string& code, const std::string& password = "neko2024") {
    return call("transfer/redeem", "code=" + code + "&password=" + password + "&ver_app=1.0.1");
  }
  std::string issuedCode() {
    ServerReply reply = issue(oldDevice);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // failed issue gives an empty code, and the test goes on.
    EXPECT_EQ(reply.errorCode(), 100000) << reply.text;
    auto json = reply.json();
    return json.HasMember("transfer_code") ? json["transfer_code"].GetString() : "";
  }
  std::filesystem::path store() const { return dir.path() / "data" / "members.db"; }

  // Declared before server, so it is destroyed after it: the server is gone before its data
  // directory is.
  TempDir dir;
  std::unique_ptr<GameServer> server;
  std::string oldDevice;
};

TEST_F(TransferTest, TheNewDeviceGetsTheGameAndTheOldOneIsRetired) {
  ServerReply issued = issue(oldDevice);
  ASSERT_EQ(issued.errorCode(), 100000) << issued.text;
  auto json = issued.json();
  std::string code = json["transfer_code"].GetString();
  // Ten characters from an alphabet without 0, 1, I, L and O, which are easily misread when a code
  // is typed by hand.
  EXPECT_TRUE(std::regex_match(code, std::regex("[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{10}"))) << code;
  std::int64_t expires = json["expires_at"].GetInt64();
  std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  // 90 days are 7,776,000 seconds; the 60 seconds of slack cover the time between the server's
  // clock reading and this one.
  EXPECT_NEAR(double(expires - now), 90.0 * 24 * 3600, 60.0);

  // Typed in lower case on the new device.
  std::string typed = code;
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
  for (char& c : typed) c = char(std::tolower(static_cast<unsigned char>(c)));
  ServerReply redeemed = redeem(typed);
  ASSERT_EQ(redeemed.errorCode(), 100000) << redeemed.text;
  auto answer = redeemed.json();
  EXPECT_EQ(answer["state"].GetString(), kState);
  std::string newDevice = answer["ldata"].GetString();
  // The new device's ldata is a sign-up answer of its own, accepted like one.
  std::string signup;
  ASSERT_TRUE(DataConverter::base64_decode(newDevice, signup));
  // The decoded ldata has to name the same member as the answer's own member_id field, or the new
  // device would sign in as somebody else.
  EXPECT_NE(signup.find("\"member_id\":" + std::to_string(answer["member_id"].GetInt64())), std::string::npos);
  EXPECT_EQ(call("ver/cf", "ldata=" + newDevice).errorCode(), 100000);
  EXPECT_EQ(call("entry/regist", "ldata=" + newDevice).errorCode(), 100000);

  // The old device is refused at once, for every exchange that names it.
  ServerReply refused = call("ver/cf", "ldata=" + oldDevice);
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.errorCode(), 200203);
  EXPECT_EQ(call("entry/regist", "ldata=" + oldDevice).errorCode(), 200203);
  // A retired device cannot issue either, so it has no way to make a second code for the game it
  // gave away.
  EXPECT_EQ(issue(oldDevice).errorCode(), 200203);

  // The code worked once.
  ServerReply again = redeem(code);
  EXPECT_EQ(again.status, 410);
  EXPECT_EQ(again.errorCode(), 200603);
}

TEST_F(TransferTest, CodeAndPasswordAreStoredOnlyAsDigests) {
  std::string code = issuedCode();
  // Stopped first, so that the files no longer change while they are read.
  server->stop();
  // Committed rows may still be only in the write-ahead log, so both files are searched; if the
  // log is gone after the stop, it adds nothing.
  std::string bytes = readFile(store()) + readFile(dir.path() / "data" / "members.db-wal");
  EXPECT_EQ(bytes.find(code), std::string::npos);
  EXPECT_EQ(bytes.find("neko2024"), std::string::npos);
  // Shows that the transfer's row really is in the bytes read; without this the two checks above
  // would also pass on empty files. The 1000 is the fixture's transferKdfIterations.
  EXPECT_NE(bytes.find("pbkdf2-sha256$1000$"), std::string::npos);
}

TEST_F(TransferTest, RefusedRedeems) {
  std::string code = issuedCode();
  struct Case {
    std::string code, password;
    long status;
    int errorCode;
  };
  for (const Case& c : {Case{code, "wrong1", 403, 200605}, {"ABCDEFGHJK", "neko2024", 404, 200602},
                        {"ABCDEFGHI1", "neko2024", 404, 200602}, {"SHORT", "neko2024", 404, 200602}}) {
    ServerReply reply = redeem(c.code, c.password);
    EXPECT_EQ(reply.status, c.status) << c.code;
    EXPECT_EQ(reply.errorCode(), c.errorCode) << c.code;
  }
  // One wrong password does not spoil the code.
  EXPECT_EQ(redeem(code).errorCode(), 100000);
}

TEST_F(TransferTest, ACodeLocksAfterFiveWrongPasswords) {
  std::string code = issuedCode();
  // Five failures stay below the fixture's burst of 8 per address, so the refusal that follows
  // comes from the code's own lock and not from the address limit.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(redeem(code, "wrong" + std::to_string(i)).errorCode(), 200605);
  // The password is right this time; a locked code refuses it as well.
  ServerReply locked = redeem(code);
  EXPECT_EQ(locked.status, 423);
  EXPECT_EQ(locked.errorCode(), 200606);
  // The old device still plays: nothing moved.
  EXPECT_EQ(call("ver/cf", "ldata=" + oldDevice).errorCode(), 100000);
}

TEST_F(TransferTest, AnExpiredCodeIsRefused) {
  std::string code = issuedCode();
  // Needs no WHERE, since the store holds just this one transfer. Moving the expiry one second
  // into the past spares the test a wait of 90 days.
  execute(store(), "UPDATE transfers SET expires_at = strftime('%s','now') - 1");
  ServerReply reply = redeem(code);
  EXPECT_EQ(reply.status, 410);
  EXPECT_EQ(reply.errorCode(), 200604);
  EXPECT_EQ(call("ver/cf", "ldata=" + oldDevice).errorCode(), 100000);
}

TEST_F(TransferTest, ANewCodeReplacesTheMembersEarlierOne) {
  std::string first = issuedCode();
  std::string second = issuedCode();
  // The replaced code is answered like one that never existed (200602), not like a used one
  // (200603).
  EXPECT_EQ(redeem(first).errorCode(), 200602);
  EXPECT_EQ(redeem(second).errorCode(), 100000);
}

// Kept 30 days after its use, so that a late redeem hears "used"; after that the store's sweeper
// deletes it. Two codes used 29 and 31 days ago: once the older is gone, the sweeper has been round
// since both were aged, and the younger must still be there.
TEST_F(TransferTest, AnEndedCodeIsKeptThirtyDaysThenTheSweeperDeletesIt) {
  std::string young = issuedCode();
  ASSERT_EQ(redeem(young).errorCode(), 100000);
  std::string second = ldataOf(call("entry/pre_entry", "ver_app=1.0.0&type=2"));
  ServerReply issued = issue(second);
  ASSERT_EQ(issued.errorCode(), 100000);
  std::string old = issued.json()["transfer_code"].GetString();
  ASSERT_EQ(redeem(old).errorCode(), 100000);
  execute(store(), "UPDATE transfers SET used_at = strftime('%s','now') - 29 * 86400 WHERE used_at IS NOT NULL");
  execute(store(),
          "UPDATE transfers SET used_at = strftime('%s','now') - 31 * 86400 WHERE member_id = (SELECT "
          "MAX(member_id) FROM transfers)");
  int oldAnswer = 0;
  for (int i = 0; i < 500 && (oldAnswer = redeem(old).errorCode()) != 200602; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(oldAnswer, 200602) << "the code used 31 days ago is deleted";
  EXPECT_EQ(redeem(young).errorCode(), 200603) << "the code used 29 days ago stays";
}

// The sweeper stays away for the test's length: what answers a late repeat is then the redeem's own
// check of the code's age, not whether the sweeper happened to delete the code first.
class TransferWithoutSweeperTest : public TransferTest {
  void configure(ServerConfig& c) override { c.sweepIntervalMs = 3'600'000; }
};

// A redeem whose answer was lost is answered again for as long as its used code is kept: 30 days
// after the use, to the second (the store's clock moved back instead of the server's forward).
TEST_F(TransferWithoutSweeperTest, ARedeemIsAnsweredAgainForThirtyDaysAfterItsUse) {
  const std::string code = issuedCode();
  const std::string resume = "code=" + code + "&request_id=0123456789abcdef0123456789abcdef";
  const ServerReply first = call("transfer/redeem", resume + "&password=neko2024");
  ASSERT_EQ(first.errorCode(), 100000) << first.text;
  const struct {
    std::int64_t usedSecondsAgo;
    int errorCode;
  } ages[] = {{7 * 86400, 100000}, {30 * 86400 - 60, 100000}, {30 * 86400 + 1, 200603}};
  for (const auto& age : ages) {
    execute(store(), "UPDATE transfers SET used_at = strftime('%s','now') - " +
                         std::to_string(age.usedSecondsAgo) + " WHERE used_at IS NOT NULL");
    const ServerReply again = call("transfer/redeem", resume);
    EXPECT_EQ(again.errorCode(), age.errorCode) << age.usedSecondsAgo;
    if (age.errorCode == 100000) {
      EXPECT_EQ(again.raw, first.raw) << age.usedSecondsAgo;
    }
  }
}

// A stop while a password hash outlives the stop's drain (5 s; the hash is held here for 6): the
// stop ends cleanly with the request's connection still suspended (the HTTP library aborts the
// process when stopped with one), and the hash's late answer goes nowhere.
TEST(ServerStop, AStopWhileAHashOutlivesTheDrainEndsCleanly) {
  TempDir dir("server-stop-held-hash");
  std::mutex mutex;
  std::condition_variable changed;
  bool hashing = false, released = false;
  ServerConfig c;
  c.port = 0;
  c.dataDir = dir.path() / "data";
  c.accessLog = "";
  c.transferKdfIterations = 1000;
  c.beforeHash = [&] {
    std::unique_lock lock(mutex);
    hashing = true;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
  };
  auto server = std::make_unique<GameServer>(c);
  std::string error;
  ASSERT_TRUE(server->start(&error)) << error;
  const std::string ldata = ldataOf(post(server->baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2"));
  std::thread client([&, url = server->baseUrl()] {
    post(url + "transfer/issue", "ldata=" + ldata + "&password=neko2024&state=" + kState);
  });
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return hashing; }));
  }
  // The stop waits for the hash thread after the library has stopped: release the hash then.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::seconds(6));
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  });
  server->stop();
  releaser.join();
  client.join();
  EXPECT_FALSE(server->isRunning());
}

// The store keeps what answers a redeem again without keeping the new member's keys: the answer's
// sign-up is made again from the secret, the code and the request id.
TEST_F(TransferTest, TheNewMembersKeysAreNotStored) {
  const std::string code = issuedCode();
  const ServerReply redeemed = call(
      "transfer/redeem", "code=" + code + "&password=neko2024&request_id=0123456789abcdef0123456789abcdef");
  ASSERT_EQ(redeemed.errorCode(), 100000) << redeemed.text;
  std::string signup;
  ASSERT_TRUE(DataConverter::base64_decode(redeemed.json()["ldata"].GetString(), signup));
  rapidjson::Document keys;
  keys.Parse(signup.c_str());
  server->stop();
  const std::string bytes = readFile(store()) + readFile(dir.path() / "data" / "members.db-wal");
  for (const char* key : {"num_key", "str_key", "signature"}) {
    EXPECT_EQ(bytes.find(keys[key].GetString()), std::string::npos) << key;
  }
  EXPECT_EQ(bytes.find("0123456789abcdef0123456789abcdef"), std::string::npos) << "the request id";
}

TEST_F(TransferTest, IssueRefusesBadInput) {
  // A real block cut short by one byte, and one with a byte after its end.
  std::string block = DataConverter::lz4_compress(R"({"coin":1234,"name":"tama"})");
  std::string cutState = DataConverter::base64_encode_text(block.substr(0, block.size() - 1));
  std::string paddedState = DataConverter::base64_encode_text(block + "x");
  struct Case {
    std::string body;
    int errorCode;
  };
  for (const Case& c :
       {Case{"ldata=" + oldDevice + "&password=neko2024", 200101},
        {"ldata=" + oldDevice + "&password=abc&state=" + kState, 200600},
        {"ldata=" + oldDevice + "&password=" + std::string(33, 'a') + "&state=" + kState, 200600},
        {"ldata=" + oldDevice + "&password=neko 2024&state=" + kState, 200600},
        {"ldata=" + oldDevice + "&password=neko2024&state=bm90IGx6NA==", 200601},
        {"ldata=" + oldDevice + "&password=neko2024&state=***", 200601},
        // Any text at all decodes in part when read as a prefix and a block.
        {"ldata=" + oldDevice + "&password=neko2024&state=aGVsbG8gd29ybGQ=", 200601},
        {"ldata=" + oldDevice + "&password=neko2024&state=" + cutState, 200601},
        {"ldata=" + oldDevice + "&password=neko2024&state=" + paddedState, 200601},
        {"ldata=AAAA&password=neko2024&state=" + kState, 200200}}) {
    EXPECT_EQ(call("transfer/issue", c.body).errorCode(), c.errorCode) << c.body;
  }
}

TEST_F(TransferTest, AnAddressThatKeepsGuessingIsStopped) {
  std::string code = issuedCode();
  // The burst is 8 failures; the wrong ones on different codes count alike.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(redeem("ABCDEFGHJ" + std::string(1, "23456789"[i])).errorCode(), 200602);
  // Code and password are both right here; the address is refused before they can help.
  ServerReply stopped = redeem(code);
  EXPECT_EQ(stopped.status, 429);
  EXPECT_EQ(stopped.errorCode(), 200607);
}

// The issue limit on a virtual clock: three codes at once, then one a minute.
class TransferIssueLimitTest : public TransferTest {
 protected:
  void configure(ServerConfig& c) override {
    c.transferIssuesPerMinute = 1;
    c.transferIssueBurst = 3;
    // Time stands still unless a test moves `seconds`, so the refill does not depend on how fast
    // the test runs.
    c.limitClock = [this] { return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load()); };
  }
  // The server goes first: its threads read the clock, which this class owns.
  void TearDown() override { server.reset(); }

  // An issue from `source`, over a raw connection; answers the HTTP status.
  int issueFrom(const char* source) {
    std::string body = "ldata=" + oldDevice + "&password=neko2024&state=" + kState;
    // rawStatus binds the socket to `source`, which is the address the server sees. The request
    // asks for "Connection: close" because rawStatus reads until the peer closes or its 5 seconds
    // run out.
    return velmora::testing::rawStatus(server->port(),
                                       "POST /transfer/issue HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                                       "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body,
                                       source);
  }

  // Atomic because the server's threads read it while the test moves it forward.
  std::atomic<std::int64_t> seconds{100'000};
};

TEST_F(TransferIssueLimitTest, AnAddressAsksForCodesAtALimitedRate) {
  // These three use up the burst, and with the clock standing still none is earned back.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(issue(oldDevice).errorCode(), 100000) << i;
  ServerReply refused = issue(oldDevice);
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.errorCode(), 200608) << refused.text;
  // Refused once the headers are in, before the body (and so before the password's hash): a
  // request that never sends its body is answered all the same.
  velmora::testing::RawConnection withoutBody(server->port());
  // Promises 4000 bytes and sends none, so a server that waited for the body could not answer.
  ASSERT_TRUE(withoutBody.send("POST /transfer/issue HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "Content-Length: 4000\r\n\r\n"));
  EXPECT_EQ(withoutBody.readAll(std::chrono::seconds(5)).substr(0, 12), "HTTP/1.1 429");

  EXPECT_EQ(issueFrom("127.0.0.2"), 200) << "another address has its own limit";
  EXPECT_EQ(call("ver/cf", "ldata=" + oldDevice).errorCode(), 100000) << "only issues are limited";

  // 59 seconds are one short of the minute that earns a code. The refused try in between costs
  // nothing: one second more is enough.
  seconds += 59;
  EXPECT_EQ(issue(oldDevice).errorCode(), 200608);
  seconds += 1;
  EXPECT_EQ(issue(oldDevice).errorCode(), 100000) << "a minute earns one more";
  // The minute earned exactly one code, so the next issue is refused again.
  EXPECT_EQ(issue(oldDevice).errorCode(), 200608);
}

// Password hashes on one thread of their own with room for one more waiting; the test holds every
// hash at its start until it lets them go, so what it sees does not depend on the machine's speed.
class TransferHashPoolTest : public TransferTest {
 protected:
  void configure(ServerConfig& c) override {
    c.hashThreads = 1;
    c.hashQueue = 1;
    c.beforeHash = [this] {
      std::unique_lock lock(gateMutex);
      ++held;
      gateChanged.notify_all();
      gateChanged.wait(lock, [this] { return open; });
    };
  }
  void TearDown() override {
    letHashesGo();
    TransferTest::TearDown();
  }
  void letHashesGo() {
    std::lock_guard lock(gateMutex);
    open = true;
    gateChanged.notify_all();
  }
  // Waits (bounded) until `n` hashes are held at their start.
  bool hashesHeld(int n) {
    std::unique_lock lock(gateMutex);
    return gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return held >= n; });
  }
  std::mutex gateMutex;
  std::condition_variable gateChanged;
  int held = 0;
  bool open = false;
};

TEST_F(TransferHashPoolTest, AFullQueueIsRefusedAtOnceAndOtherExchangesNeverWait) {
  constexpr int kIssues = 6;
  std::vector<ServerReply> answers(kIssues);
  std::atomic<int> answered{0}, busy{0};
  std::vector<std::thread> issuers;
  std::barrier start(kIssues + 1);
  for (int i = 0; i < kIssues; ++i) {
    issuers.emplace_back([&, i] {
      start.arrive_and_wait();
      answers[i] = issue(oldDevice);
      if (answers[i].errorCode() == 200609) ++busy;
      ++answered;
    });
  }
  start.arrive_and_wait();
  // One issue hashes (held) and at most one waits in the queue (two when the thread took the first
  // before the others came); the rest are refused without waiting.
  EXPECT_TRUE(hashesHeld(1));
  for (int i = 0; i < 3000 && answered.load() < kIssues - 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(busy.load(), kIssues - 2);
  // While the hash is held, the exchanges that hash nothing are answered.
  EXPECT_EQ(velmora::testing::get(server->baseUrl() + "health").status, 200);
  EXPECT_EQ(call("ver/cf", "ldata=" + oldDevice).errorCode(), 100000);
  std::string other = ldataOf(call("entry/pre_entry", "ver_app=1.0.0&type=2"));
  EXPECT_EQ(call("entry/regist", "ldata=" + other).errorCode(), 100000);
  EXPECT_EQ(answered.load(), busy.load()) << "an issue was answered while its hash was held";
  // Each refusal is counted (the operator's only sign that players meet busy hashes).
  velmora::testing::ServerReply scraped = velmora::testing::get(server->baseUrl() + "metrics");
  EXPECT_NE(scraped.raw.find("velmora_limit_refusals_total{limit=\"hash_busy\"} " +
                             std::to_string(busy.load()) + "\n"),
            std::string::npos)
      << scraped.raw;
  letHashesGo();
  for (auto& t : issuers) t.join();
  int issued = 0;
  for (const ServerReply& a : answers) {
    if (a.errorCode() == 200609) {
      EXPECT_EQ(a.status, 503);
    } else {
      // The queued issue replaces the first one's code: a member holds one live code.
      EXPECT_EQ(a.errorCode(), 100000) << a.text;
      ++issued;
    }
  }
  EXPECT_EQ(issued, kIssues - busy.load());
  EXPECT_GE(issued, 1);
  EXPECT_LE(issued, 2);
}

// The instance's budget of hashes a second, on a virtual clock.
class TransferHashBudgetTest : public TransferTest {
 protected:
  void configure(ServerConfig& c) override {
    c.hashesPerSecond = 2;
    c.limitClock = [this] {
      return std::chrono::steady_clock::time_point{} + std::chrono::seconds(seconds.load());
    };
  }
  void TearDown() override { server.reset(); }
  std::atomic<std::int64_t> seconds{100'000};
};

TEST_F(TransferHashBudgetTest, AnInstanceStartsAtMostItsHashesASecond) {
  EXPECT_EQ(issue(oldDevice).errorCode(), 100000);
  std::string code = issuedCode();
  ServerReply busy = issue(oldDevice);
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.errorCode(), 200609);
  // A redeem refused for the budget costs the code none of its tries.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(redeem(code, "wrong").errorCode(), 200609);
  EXPECT_EQ(call("ver/cf", "ldata=" + oldDevice).errorCode(), 100000) << "hashless exchanges are not counted";
  seconds += 1;
  EXPECT_EQ(redeem(code).errorCode(), 100000);
}

TEST(TransferStore, AStoreFromBeforeTransfersIsMigratedAndKeepsItsMembers) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "data");
  // The members table as the first servers made it, without a schema version.
  execute(dir.path() / "data" / "members.db",
          "CREATE TABLE members (member_id INTEGER PRIMARY KEY AUTOINCREMENT, key_digest BLOB NOT NULL,"
          " app_version TEXT NOT NULL, created_at INTEGER NOT NULL, registered_at INTEGER);"
          "INSERT INTO members (key_digest, app_version, created_at) VALUES (x'00', '0.9', 1);");
  ServerConfig c;
  c.port = 0;
  c.dataDir = dir.path() / "data";
  c.accessLog = "";
  c.transferKdfIterations = 1000;
  {
    GameServer server(c);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    ServerReply signup = post(server.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
    EXPECT_EQ(signup.json()["member_id"].GetInt64(), 2);
    std::string body = "ldata=" + ldataOf(signup) + "&password=neko2024&state=" + kState;
    EXPECT_EQ(post(server.baseUrl() + "transfer/issue", body).errorCode(), 100000);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "data" / "members.db").c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 6);
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  // A store from a newer server is refused rather than written to.
  execute(dir.path() / "data" / "members.db", "PRAGMA user_version = 9");
  GameServer newer(c);
  std::string error;
  EXPECT_FALSE(newer.start(&error));
  EXPECT_NE(error.find("version 9"), std::string::npos) << error;
}

// The store as a server of schema version 3 left it (transfers, their member and end indexes, no
// one-live-code index yet): the statements that server ran, kept here as they were, so that the
// migrations after it start from a store of that version and not from a current one turned back.
constexpr const char* kStoreAtVersion3 =
    "CREATE TABLE IF NOT EXISTS members ("
    " member_id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " key_digest BLOB NOT NULL,"
    " app_version TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " registered_at INTEGER);"
    "ALTER TABLE members ADD COLUMN retired_at INTEGER;"
    "CREATE TABLE transfers ("
    " code_digest BLOB PRIMARY KEY,"
    " member_id INTEGER NOT NULL REFERENCES members(member_id),"
    " password_digest TEXT NOT NULL,"
    " state TEXT NOT NULL,"
    " created_at INTEGER NOT NULL,"
    " expires_at INTEGER NOT NULL,"
    " failures INTEGER NOT NULL DEFAULT 0,"
    " used_at INTEGER);"
    "CREATE INDEX transfers_member ON transfers(member_id);"
    "CREATE INDEX transfers_ended ON transfers(COALESCE(used_at, expires_at));"
    "PRAGMA user_version = 3;";

// A store from before issue and redeem were serialised may hold a member's second live code and a
// retired member's code; the migration drops them, so that the one-live-code index can hold.
TEST(TransferStore, TheMigrationDropsLiveCodesThatBrokeTheRules) {
  TempDir dir;
  ServerConfig c;
  c.port = 0;
  c.dataDir = dir.path() / "data";
  c.accessLog = "";
  std::filesystem::create_directories(dir.path() / "data");
  const auto db = dir.path() / "data" / "members.db";
  execute(db, kStoreAtVersion3);
  execute(db,
          "INSERT INTO members (member_id, key_digest, app_version, created_at, retired_at) VALUES"
          " (1, x'01', '1', 1, NULL), (2, x'02', '1', 1, 5);"
          "INSERT INTO transfers (code_digest, member_id, password_digest, state, created_at, expires_at, "
          "used_at)"
          " VALUES (x'a1', 1, 'p', 's', 1, 9e9, NULL), (x'a2', 1, 'p', 's', 2, 9e9, NULL),"
          " (x'a3', 1, 'p', 's', 1, 9e9, strftime('%s','now')), (x'b1', 2, 'p', 's', 1, 9e9, NULL),"
          " (x'b2', 2, 'p', 's', 1, 9e9, strftime('%s','now'));");
  GameServer second(c);
  std::string error;
  ASSERT_TRUE(second.start(&error)) << error;
  second.stop();
  sqlite3* handle = nullptr;
  ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(handle, "SELECT hex(code_digest) FROM transfers ORDER BY 1", -1, &stmt, nullptr),
      SQLITE_OK);
  std::vector<std::string> left;
  while (sqlite3_step(stmt) == SQLITE_ROW)
    left.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(handle);
  // The member's newest live code and every used one stay.
  EXPECT_EQ(left, (std::vector<std::string>{"A2", "A3", "B2"}));
}

TEST(TransferSecret, PasswordDigestsAreSaltedAndChecked) {
  std::string a = passwordDigest("neko2024", 1000);
  std::string b = passwordDigest("neko2024", 1000);
  EXPECT_NE(a, b);
  EXPECT_TRUE(passwordMatches("neko2024", a));
  EXPECT_FALSE(passwordMatches("neko2025", a));
  for (const char* stored : {"", "pbkdf2-sha256$", "pbkdf2-sha256$0$00$00", "md5$1$00$00",
                             "pbkdf2-sha256$1000$zz$00"}) {
    EXPECT_FALSE(passwordMatches("neko2024", stored)) << stored;
  }
  // New codes get the default's slow cost; a code stored with another count is checked with its own.
  EXPECT_NE(passwordDigest("x", ServerConfig{}.transferKdfIterations).find("$600000$"), std::string::npos);
  EXPECT_TRUE(passwordMatches("neko2024", passwordDigest("neko2024", 2000)));
}

// The password hashes run below the priority of the server's other threads, so that a transfer
// flood's hashes, on a processor that is short, wait for the answers rather than delay them.
class TransferHashPriorityTest : public TransferTest {
 protected:
  void configure(ServerConfig& c) override {
    c.hashThreads = 1;
    c.beforeHash = [this] { hashNice.store(getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)))); };
  }
  std::atomic<int> hashNice{-100};
};

TEST_F(TransferHashPriorityTest, HashesRunBelowTheOtherThreads) {
  // The server's threads start at the priority of the thread that started it: this one.
  const int own = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)));
  EXPECT_EQ(issue(oldDevice).errorCode(), 100000);
  EXPECT_EQ(hashNice.load(), std::min(19, own + 10));
}

}  // namespace
