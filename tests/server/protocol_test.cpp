/*
 * Runs the server inside the test process and checks its HTTP answers, the store, the access log
 * and the secret file. A fixture gives each of its tests a folder and a running server; the ldata
 * taken from a sign-up answer is then sent back in version checks and registrations, as a client
 * would do. Tests that need other settings start a new server on the same folder, so members and
 * secret carry over. Answers are judged by HTTP status together with an error code, where 100000
 * means success.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "codecs/DataConverter.h"
#include "protocol.h"
#include "secret.h"
#include "server/game_server.h"
#include "server/server_client.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

constexpr const char* kSignupBody = "ver_app=1.2.3&type=2";
const std::vector<std::string> kSignupHeaders = {"UUID;", "PASSWORD: 0"};

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs a query on the server's store file and returns the first column of each row as text.
std::vector<std::string> query(const std::filesystem::path& dir, const char* sql) {
  // Opened read-only, so a query cannot create or change the store while the server uses it. A
  // failed open or prepare gives no rows, which differs from a count of "0".
  sqlite3* db = nullptr;
  std::vector<std::string> rows;
  if (sqlite3_open_v2((dir / "members.db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        // SQLite returns a null pointer for an SQL NULL, shown here as the text "NULL". The
        // pointer is valid only until the next step, hence the copy into `rows`.
        const unsigned char* text = sqlite3_column_text(stmt, 0);
        rows.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
      }
    }
    // The statement has to be finalized before the close, which would otherwise refuse. Finalizing
    // a null statement does nothing, so a failed prepare needs no case of its own.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return rows;
}

// The sign-up answer's text with one member changed, re-encoded as the client would send it.
std::string alteredLdata(const ServerReply& signup, const char* member, const std::string& newJsonValue) {
  std::string text = signup.text;
  // Matches the quoted name followed by a string without inner quotes or by a run of digits. The
  // new value is inserted as raw JSON, so strings must bring their own quotes: "member_id" with
  // 999 turns "member_id":12 into "member_id":999. If nothing matches, the text stays as it was
  // and the ldata remains genuine.
  std::regex field(std::string("\"") + member + "\":(\"[^\"]*\"|[0-9]+)");
  text = std::regex_replace(text, field, std::string("\"") + member + "\":" + newJsonValue);
  return DataConverter::base64_encode_text(text);
}

class ServerTest : public testing::Test {
 protected:
  void SetUp() override { startServer(config()); }
  // Stops the server while its folder still exists.
  void TearDown() override { server.reset(); }

  // Returns a fresh copy on each call, so a test can change single settings and pass the result to
  // startServer(). The folder stays the same, which is what lets a restarted server find its
  // earlier members.
  ServerConfig config() const {
    ServerConfig c;
    c.port = 0;
    c.dataDir = dir.path() / "data";
    c.defaultFrequency = 7;
    c.movieRewardPer = 40;
    // Kept small so that the size tests need only a few kilobytes.
    c.maxBodyBytes = 2048;
    c.threads = 4;
    c.accessLog = (dir.path() / "access.log").string();
    return c;
  }

  void startServer(ServerConfig c) {
    // The old server has to go before the new one opens the same store and access log.
    server.reset();
    server = std::make_unique<GameServer>(std::move(c));
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
  }

  // Paths are given without a leading slash, because the base url already ends in one.
  std::string url(const std::string& path) const { return server->baseUrl() + path; }

  ServerReply signup() { return post(url("entry/pre_entry"), kSignupBody, kSignupHeaders); }

  ServerReply versionCheck(const std::string& ldata) {
    // The ldata goes into the form body without percent-encoding, so its "+" signs are sent as
    // they are.
    return post(url("ver/cf"), "ldata=" + ldata + "&ver_app=1.2.3&ver=0.0.0&size=l");
  }

  ServerReply regist(const std::string& ldata) { return post(url("entry/regist"), "ldata=" + ldata); }

  // Declared before `server`, so it is destroyed after it and the folder outlives the server.
  TempDir dir;
  std::unique_ptr<GameServer> server;
};

TEST_F(ServerTest, SignupAnswerCarriesAMemberWithKeysAndSignature) {
  ServerReply reply = signup();
  ASSERT_TRUE(reply.transferred);
  EXPECT_EQ(reply.status, 200);
  // The body is the length-prefixed block: the prefix states the text's length.
  ASSERT_GE(reply.raw.size(), 4u);
  // The prefix is little-endian: a text of 300 bytes starts with 0x2c 0x01, and 44 | 1 << 8 gives
  // 300. The casts keep bytes above 0x7f from turning negative. Two bytes are enough for texts up
  // to 65535 bytes.
  EXPECT_EQ(std::size_t(static_cast<unsigned char>(reply.raw[0]) | static_cast<unsigned char>(reply.raw[1]) << 8),
            reply.text.size());
  auto json = reply.json();
  ASSERT_TRUE(json.IsObject()) << reply.text;
  EXPECT_EQ(json["error_cd"].GetInt(), 100000);
  ASSERT_TRUE(json["member_id"].IsInt64());
  EXPECT_GT(json["member_id"].GetInt64(), 0);
  EXPECT_TRUE(std::regex_match(json["num_key"].GetString(), std::regex("[0-9]{16}")));
  EXPECT_TRUE(std::regex_match(json["str_key"].GetString(), std::regex("[0-9a-f]{32}")));
  EXPECT_TRUE(std::regex_match(json["signature"].GetString(), std::regex("[0-9a-f]{64}")));

  ServerReply second = signup();
  auto other = second.json();
  EXPECT_NE(other["member_id"].GetInt64(), json["member_id"].GetInt64());
  EXPECT_STRNE(other["num_key"].GetString(), json["num_key"].GetString());
  EXPECT_STRNE(other["str_key"].GetString(), json["str_key"].GetString());
}

TEST_F(ServerTest, KeysAreNotStoredInClear) {
  ServerReply reply = signup();
  auto json = reply.json();
  // Stopped first so that the files no longer change. The write-ahead log is searched as well,
  // since recent rows may not have reached the main file; if it is gone, it reads as empty.
  server->stop();
  std::string store = readFile(dir.path() / "data" / "members.db") + readFile(dir.path() / "data" / "members.db-wal");
  EXPECT_EQ(store.find(json["str_key"].GetString()), std::string::npos);
  EXPECT_EQ(store.find(json["num_key"].GetString()), std::string::npos);
}

struct SignupBodyCase {
  const char* body;
  long status;
  int errorCode;
};

// Two kinds of refusal are told apart. A field that is missing, empty or not a number where one is
// needed gives 200101; a body that does not split into distinct key=value pairs gives 200100, as
// with "ver_app" without "=", a repeated "type" or an empty pair between two "&".
TEST_F(ServerTest, SignupRefusesMalformedBodies) {
  for (SignupBodyCase c : {SignupBodyCase{"", 400, 200101}, {"type=2", 400, 200101}, {"ver_app=1.0", 400, 200101},
                           {"ver_app=&type=2", 400, 200101}, {"ver_app=1&type=two", 400, 200101},
                           {"ver_app", 400, 200100}, {"ver_app=1&type=2&type=2", 400, 200100},
                           {"ver_app=1&&type=2", 400, 200100}}) {
    ServerReply reply = post(url("entry/pre_entry"), c.body, kSignupHeaders);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.errorCode(), c.errorCode) << c.body;
  }
  // A refused sign-up must not leave a row behind.
  EXPECT_EQ(query(dir.path() / "data", "SELECT COUNT(*) FROM members"), std::vector<std::string>{"0"});
}

TEST_F(ServerTest, VersionCheckAcceptsOnlyGenuineLdata) {
  ServerReply member = signup();
  std::string good = ldataOf(member);

  // A member signed up at a second server with another secret: well formed, wrongly signed.
  TempDir otherDir;
  ServerConfig otherConfig = config();
  // A folder of its own gives this server its own store and secret. The empty access log setting
  // keeps it from sharing the fixture's log file.
  otherConfig.dataDir = otherDir.path();
  otherConfig.accessLog = "";
  GameServer other(otherConfig);
  ASSERT_TRUE(other.start(nullptr));
  std::string foreign = ldataOf(post(other.baseUrl() + "entry/pre_entry", kSignupBody, kSignupHeaders));

  // A member signed with this server's secret whose store lost it: signature good, member unknown.
  ServerConfig sharedSecret = otherConfig;
  sharedSecret.dataDir = otherDir.path() / "second";
  // Signs with the fixture server's secret but keeps a separate store, so its members carry a good
  // signature and are missing from the fixture's store.
  sharedSecret.secretFile = dir.path() / "data" / "secret";
  GameServer twin(sharedSecret);
  ASSERT_TRUE(twin.start(nullptr));
  ServerReply twinMember = post(twin.baseUrl() + "entry/pre_entry", kSignupBody, kSignupHeaders);
  // The second sign-up replaces the first because both stores number their members independently,
  // and the twin's first id could equal the one known here. The check below makes sure that the id
  // is higher.
  twinMember = post(twin.baseUrl() + "entry/pre_entry", kSignupBody, kSignupHeaders);
  std::string unknown = ldataOf(twinMember);
  ASSERT_GT(twinMember.json()["member_id"].GetInt64(), member.json()["member_id"].GetInt64());

  std::string damaged = good;
  // "*" is not in the Base64 alphabet.
  damaged[10] = '*';
  std::string memberId = std::to_string(member.json()["member_id"].GetInt64() + 1000);

  struct Case {
    const char* name;
    std::string ldata;
    long status;
    int errorCode;
  };
  // Unreadable ldata gives 400, readable but refused ldata gives 403. The altered member id is
  // also absent from the store, yet 200201 is expected rather than 200202: the signature is judged
  // before the member is looked up.
  const std::vector<Case> cases = {
      {"good", good, 200, 100000},
      {"forged", foreign, 403, 200201},
      {"altered member id", alteredLdata(member, "member_id", memberId), 403, 200201},
      {"altered num_key", alteredLdata(member, "num_key", "\"0000000000000000\""), 403, 200201},
      {"altered signature", alteredLdata(member, "signature", "\"" + std::string(64, 'a') + "\""), 403, 200201},
      {"unknown member", unknown, 403, 200202},
      {"damaged base64", damaged, 400, 200200},
      {"not base64", "not*base64", 400, 200200},
      {"base64 of non-json", DataConverter::base64_encode_text("hello"), 400, 200200},
      {"json without signature", DataConverter::base64_encode_text(R"({"error_cd":100000,"member_id":1})"), 400,
       200200},
      {"empty", "", 400, 200200},
  };
  for (const Case& c : cases) {
    ServerReply reply = versionCheck(c.ldata);
    EXPECT_EQ(reply.status, c.status) << c.name;
    EXPECT_EQ(reply.errorCode(), c.errorCode) << c.name << ": " << reply.text;
  }
  // A body without the ldata field is a different error from an empty ldata, which the table above
  // expects as 200200.
  EXPECT_EQ(post(url("ver/cf"), "ver_app=1").errorCode(), 200101);
  EXPECT_EQ(post(url("ver/cf"), "ldata").errorCode(), 200100);
}

TEST_F(ServerTest, DeeplyNestedLdataIsRefusedAndTheServerGoesOn) {
  ServerConfig large = config();
  // The 600000 brackets become 800000 Base64 characters, which is below 1 << 20 = 1048576. With
  // the fixture's limit the body would be refused for its size and the nesting would never be
  // examined.
  large.maxBodyBytes = 1 << 20;
  startServer(large);
  std::string deep = DataConverter::base64_encode_text(std::string(300000, '[') + std::string(300000, ']'));
  EXPECT_EQ(versionCheck(deep).errorCode(), 200200);
  EXPECT_EQ(regist(deep).errorCode(), 200200);
  // A parser that recursed once per bracket could exhaust the stack and take the whole process
  // down, so a normal request must still succeed afterwards.
  EXPECT_EQ(versionCheck(ldataOf(signup())).errorCode(), 100000);
}

TEST_F(ServerTest, PlusSignsInLdataArriveUnescaped) {
  // The answer's own text is ASCII, whose Base64 seldom holds a "+"; a member the signature does not
  // cover, holding non-ASCII text, brings one in.
  std::string text = signup().text;
  std::string withPlus;
  // Each "x" shifts the note by one byte within Base64's groups of three. The low six bits of 0xbe
  // are 111110 = 62, which is "+", so one appears as soon as a 0xbe is the third byte of its
  // group. Three neighbouring pad lengths cover every alignment.
  for (std::string pad; withPlus.empty() && pad.size() < 12; pad += "x") {
    // Drops the closing brace, appends the extra member and closes the object again.
    std::string padded = text.substr(0, text.size() - 1) + ",\"note\":\"" + pad + "\xc3\xbe\xc3\xbe\"}";
    std::string ldata = DataConverter::base64_encode_text(padded);
    if (ldata.find('+') != std::string::npos) withPlus = ldata;
  }
  ASSERT_FALSE(withPlus.empty());
  EXPECT_EQ(versionCheck(withPlus).errorCode(), 100000);
  // Form decoding commonly turns "+" into a space. The altered copy must fail, which shows that
  // the success above depended on the plus signs arriving intact.
  std::string spaced = withPlus;
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  EXPECT_NE(versionCheck(spaced).errorCode(), 100000);
}

TEST_F(ServerTest, AdSettingsComeFromTheConfiguration) {
  ServerReply reply = velmora::testing::get(url("ddd/aaa"));
  EXPECT_EQ(reply.status, 200);
  auto json = reply.json();
  ASSERT_TRUE(json.IsObject());
  EXPECT_EQ(json["error_cd"].GetInt(), 100000);
  EXPECT_EQ(json["default_frequency"].GetInt(), 7);
  EXPECT_EQ(json["movie_reward_per"].GetInt(), 40);

  ServerConfig changed = config();
  changed.defaultFrequency = 2;
  // Zero must come back as 0 and not be replaced by a default.
  changed.movieRewardPer = 0;
  startServer(changed);
  auto again = velmora::testing::get(url("ddd/aaa")).json();
  EXPECT_EQ(again["default_frequency"].GetInt(), 2);
  EXPECT_EQ(again["movie_reward_per"].GetInt(), 0);
}

TEST_F(ServerTest, RegistrationIsIdempotentAndChecksLdata) {
  ServerReply member = signup();
  std::string ldata = ldataOf(member);
  std::string id = std::to_string(member.json()["member_id"].GetInt64());
  std::string registered = "SELECT registered_at FROM members WHERE member_id = " + id;

  EXPECT_EQ(query(dir.path() / "data", registered.c_str()), std::vector<std::string>{"NULL"});
  ServerReply first = regist(ldata);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.errorCode(), 100000);
  auto stamp = query(dir.path() / "data", registered.c_str());
  ASSERT_EQ(stamp.size(), 1u);
  EXPECT_NE(stamp[0], "NULL");

  ServerReply second = regist(ldata);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(second.errorCode(), 100000);
  // The second registration succeeds but must keep the first time stamp.
  EXPECT_EQ(query(dir.path() / "data", registered.c_str()), stamp);
  EXPECT_EQ(versionCheck(ldata).errorCode(), 100000);

  EXPECT_EQ(regist(alteredLdata(member, "member_id", "999")).errorCode(), 200201);
  EXPECT_EQ(regist("x").errorCode(), 200200);
  EXPECT_EQ(post(url("entry/regist"), "").errorCode(), 200101);
}

// A known path with the wrong method gives 405 and an unknown path 404. A trailing slash makes a
// different path, and the bare root is unknown as well.
TEST_F(ServerTest, RoutesAndMethods) {
  struct Case {
    const char* method;
    const char* path;
    long status;
    int errorCode;
  };
  for (Case c : {Case{"GET", "entry/pre_entry", 405, 200405}, {"GET", "ver/cf", 405, 200405},
                 {"POST", "ddd/aaa", 405, 200405}, {"GET", "nothing/here", 404, 200404},
                 {"POST", "entry/pre_entry/", 404, 200404}, {"GET", "", 404, 200404}}) {
    ServerReply reply = std::string(c.method) == "GET" ? velmora::testing::get(url(c.path)) : post(url(c.path), "a=b");
    EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
    EXPECT_EQ(reply.errorCode(), c.errorCode) << c.method << " " << c.path;
  }
  ServerReply health = velmora::testing::get(url("health"));
  EXPECT_EQ(health.status, 200);
  // The health answer is compared as raw bytes, since it is plain text without the length prefix
  // of the other answers.
  EXPECT_EQ(health.raw, "ok\n");
}

TEST_F(ServerTest, OversizedBodiesAreRefusedAndTheServerGoesOn) {
  std::string big = "ldata=" + std::string(5000, 'A');
  ServerReply sized = post(url("ver/cf"), big);
  EXPECT_EQ(sized.status, 413);
  EXPECT_EQ(sized.errorCode(), 200300);
  // A chunked request states no total length, so the limit has to be applied while the body is
  // being received.
  ServerReply chunked = velmora::testing::postChunked(url("entry/regist"), big);
  EXPECT_EQ(chunked.status, 413);
  EXPECT_EQ(chunked.errorCode(), 200300);
  // Exactly the limit is still read and answered on its merits.
  ServerReply limit = post(url("ver/cf"), "ldata=" + std::string(2048 - 6, 'A'));
  // The name and "=" take 6 bytes, so the body is 6 + 2042 = 2048 bytes. Error 200200 instead of
  // 200300 shows that it was read and judged as ldata.
  EXPECT_EQ(limit.status, 400);
  EXPECT_EQ(limit.errorCode(), 200200);
  EXPECT_EQ(signup().errorCode(), 100000);
}

TEST_F(ServerTest, BinaryJunkIsAnsweredCleanly) {
  std::string junk;
  // 37 is odd, so the products run through all 256 byte values before repeating; 600 steps yield
  // each value at least twice, zero bytes included. The length stays under the body limit.
  for (int i = 0; i < 600; ++i) junk.push_back(static_cast<char>((i * 37) & 0xff));
  for (const char* path : {"entry/pre_entry", "ver/cf", "entry/regist"}) {
    ServerReply reply = post(url(path), junk);
    EXPECT_EQ(reply.status, 400) << path;
    EXPECT_EQ(reply.errorCode(), 200100) << path;
  }
  EXPECT_EQ(versionCheck(ldataOf(signup())).errorCode(), 100000);
}

TEST_F(ServerTest, ConcurrentSignupsGiveDistinctMembers) {
  ServerConfig unlimited = config();
  // Zero lifts the sign-up limit, which would otherwise count against 200 requests from one
  // address.
  unlimited.signupsPerMinute = 0;
  startServer(unlimited);
  constexpr int kClients = 200;
  std::vector<ServerReply> replies(kClients);
  std::vector<std::thread> clients;
  // Each thread writes only its own element of a vector that is already full size, so no lock is
  // needed. `i` is captured by value because the loop goes on changing it.
  for (int i = 0; i < kClients; ++i) clients.emplace_back([&, i] { replies[std::size_t(i)] = signup(); });
  for (auto& t : clients) t.join();
  std::set<std::int64_t> ids;
  std::set<std::string> keys;
  for (const ServerReply& r : replies) {
    ASSERT_EQ(r.errorCode(), 100000) << r.status << " " << r.text;
    auto json = r.json();
    ids.insert(json["member_id"].GetInt64());
    keys.insert(json["str_key"].GetString());
  }
  // Sets drop duplicates, so a full count proves that no id or key was given out twice.
  EXPECT_EQ(ids.size(), std::size_t(kClients));
  EXPECT_EQ(keys.size(), std::size_t(kClients));
  EXPECT_EQ(query(dir.path() / "data", "SELECT COUNT(*) FROM members"), std::vector<std::string>{"200"});
  EXPECT_EQ(versionCheck(ldataOf(replies[123])).errorCode(), 100000);
}

TEST_F(ServerTest, SecretFileIsOwnerOnlyAndReusedAfterRestart) {
  std::filesystem::path secretPath = dir.path() / "data" / "secret";
  struct stat info {};
  ASSERT_EQ(stat(secretPath.c_str(), &info), 0);
  // The mask leaves only the permission bits, without the file type.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::string secret = readFile(secretPath);
  // The file holds 64 hex digits and a newline, which is why searches for the secret elsewhere cut
  // it to 64 characters.
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}\n")));

  std::string ldata = ldataOf(signup());
  startServer(config());
  EXPECT_EQ(readFile(secretPath), secret);
  EXPECT_EQ(versionCheck(ldata).errorCode(), 100000);
}

TEST_F(ServerTest, SecretFileElsewhereIsCreatedOnceAndKept) {
  ServerConfig c = config();
  c.secretFile = dir.path() / "keys" / "server.secret";
  // The fixture's first server has already made a secret in the data folder. The member has to
  // sign up after this restart, since ldata signed with that other secret would not pass.
  startServer(c);
  std::string ldata = ldataOf(signup());
  std::string secret = readFile(c.secretFile);
  ASSERT_FALSE(secret.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "data" / "secret.tmp"));
  startServer(c);
  EXPECT_EQ(readFile(c.secretFile), secret);
  EXPECT_EQ(versionCheck(ldata).errorCode(), 100000);
  // A short secret is refused rather than used.
  std::ofstream(c.secretFile, std::ios::trunc) << "short";
  // Releases the store, so that the refusal below cannot come from a running server.
  server.reset();
  GameServer weak(c);
  std::string error;
  EXPECT_FALSE(weak.start(&error));
  // The message must not quote what the secret file contains.
  EXPECT_EQ(error.find("short"), std::string::npos);
}

TEST_F(ServerTest, AccessLogHoldsNoLdataOrKeys) {
  ServerReply member = signup();
  std::string ldata = ldataOf(member);
  versionCheck(ldata);
  regist(ldata);
  velmora::testing::get(url("ddd/aaa"));
  // "%0A" decodes to a newline, which would split the entry into two lines if it were logged raw.
  // The log is expected to show it as \x0a.
  post(url("bad%0Apath"), "x=y");
  // Ends the server before the log is read, so that the entries of all requests above are in the
  // file.
  server.reset();
  std::string log = readFile(dir.path() / "access.log");
  auto json = member.json();
  EXPECT_NE(log.find("POST /entry/pre_entry 200 100000"), std::string::npos) << log;
  EXPECT_NE(log.find("POST /ver/cf 200 100000"), std::string::npos) << log;
  EXPECT_NE(log.find("GET /ddd/aaa 200 100000"), std::string::npos) << log;
  EXPECT_NE(log.find("bad\\x0apath"), std::string::npos) << log;
  // The first 40 characters of the ldata are enough to catch an entry that holds only a shortened
  // copy.
  for (std::string secret : {std::string(json["num_key"].GetString()), std::string(json["str_key"].GetString()),
                             std::string(json["signature"].GetString()), ldata.substr(0, 40),
                             readFile(dir.path() / "data" / "secret").substr(0, 64)}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

TEST(ServerStart, RefusesUnusableSettings) {
  TempDir dir;
  ServerConfig noData;
  noData.port = 0;
  noData.accessLog = "";
  std::string error;
  EXPECT_FALSE(GameServer(noData).start(&error));
  EXPECT_FALSE(error.empty());

  // Each configuration copies an earlier one and changes what its case needs, so that a refusal
  // has one cause. Here the folder is now set and only the address is unusable: a host name
  // instead of a numeric address.
  ServerConfig badAddress = noData;
  badAddress.dataDir = dir.path();
  badAddress.listenAddress = "localhost";
  EXPECT_FALSE(GameServer(badAddress).start(&error));

  ServerConfig good = badAddress;
  good.listenAddress = "127.0.0.1";
  GameServer first(good);
  ASSERT_TRUE(first.start(&error)) << error;
  ServerConfig taken = good;
  // The port is the one the first server actually got, and that server still holds it. The failed
  // start must not disturb it.
  taken.port = first.port();
  EXPECT_FALSE(GameServer(taken).start(&error));
  EXPECT_TRUE(first.isRunning());
  first.stop();
  EXPECT_FALSE(first.isRunning());
  // The same server object starts again, with its store and secret.
  ASSERT_TRUE(first.start(&error)) << error;
  EXPECT_EQ(velmora::testing::get(first.baseUrl() + "health").raw, "ok\n");
  EXPECT_EQ(post(first.baseUrl() + "entry/pre_entry", kSignupBody, kSignupHeaders).errorCode(), 100000);
}

TEST(ServerSecret, HelpersProduceWellFormedValues) {
  // This is a widely known test value for HMAC-SHA256, so it checks the result against the
  // standard and not merely against itself.
  EXPECT_EQ(hmacSha256Hex("key", "The quick brown fox jumps over the lazy dog"),
            "f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8");
  EXPECT_TRUE(constantTimeEquals("abc", "abc"));
  EXPECT_FALSE(constantTimeEquals("abc", "abd"));
  // A shorter value that is a prefix of the other must count as different.
  EXPECT_FALSE(constantTimeEquals("abc", "ab"));
  auto digits = randomDigits(40);
  ASSERT_TRUE(digits);
  EXPECT_TRUE(std::regex_match(*digits, std::regex("[0-9]{40}")));
  EXPECT_NE(randomHex(16), randomHex(16));
  // The newlines keep neighbouring values apart: without them, id 12 with "34" and id 1 with "234"
  // would give the same text and so the same signature.
  EXPECT_EQ(Protocol::signedText(12, "34", "ab"), "velmora-member-v1\n12\n34\nab");
}

}  // namespace
