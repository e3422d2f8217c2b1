// A server instance killed between a redeem's commit and its answer (velmora-dying-server, which
// SIGKILLs itself at that instant): the code is used and the old phone retired, and the phone that
// never got the answer gets its game by resuming the redeem with its request id on the instance
// that is left (PostgreSQL: two instances on one database) or on the restarted one (SQLite: the
// folder is one process's). Several rounds, each with a kill.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/server_client.h"
#include "server/server_program.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::PostgresInstance;
using velmora::testing::ServerProgram;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

// LZ4 first, then Base64; the redeem must hand back this exact string.
const std::string kState = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":4242})"));
constexpr int kRounds = 4;

// Runs once per store. `survivor` is a server inside the test process, the dying one a child
// process, and both are given the same secret file and the same store. `store` stays empty on
// SQLite, where the folder under `dir` takes its place.
class RedeemKillTest : public testing::TestWithParam<std::string> {
 protected:
  // The PostgreSQL instance is started by the first case that needs it and shared by the later
  // ones, so it is deleted here and not in TearDown. When only SQLite ran, the pointer is null and
  // the delete does nothing.
  static void TearDownTestSuite() {
    delete postgres;
    postgres = nullptr;
  }

  void SetUp() override {
    {
      // The inner scope closes the stream, so the secret is on file before its mode is narrowed
      // and a server reads it.
      std::ofstream secret(secretFile());
      secret << "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    }
    ::chmod(secretFile().c_str(), 0600);
    if (GetParam() == "postgres") {
      std::string error;
      if (!postgres) {
        postgres = new PostgresInstance;
        if (!postgres->start(&error)) FAIL() << "PostgreSQL did not start: " << error;
      }
      store = postgres->createDatabase("redeem_kill", &error);
      ASSERT_FALSE(store.empty()) << error;
    }
    startSurvivor();
  }
  void TearDown() override { survivor.reset(); }

  std::filesystem::path secretFile() const { return dir.path() / "secret"; }
  bool onSqlite() const { return GetParam() == "sqlite"; }

  // Also called again in each SQLite round, after the kill. Port 0 may give a different port each
  // time, which is harmless because call() asks for baseUrl() on every request.
  void startSurvivor() {
    ServerConfig c;
    c.port = 0;
    c.accessLog = "";
    c.threads = 2;
    c.transferKdfIterations = 1000;
    c.transferIssuesPerMinute = 0;
    c.hashesPerSecond = 0;
    c.secretFile = secretFile();
    if (onSqlite()) c.dataDir = dir.path() / "data";
    c.store = store;
    survivor = std::make_unique<GameServer>(c);
    std::string error;
    ASSERT_TRUE(survivor->start(&error)) << error;
  }

  // Has to name the same secret and store as startSurvivor(), or the dying instance would commit
  // where the survivor cannot see it.
  std::vector<std::string> storeArgs() const {
    std::vector<std::string> args = {"--secret-file", secretFile().string(), "--access-log", "none"};
    if (onSqlite())
      args.insert(args.end(), {"--data", (dir.path() / "data").string()});
    else
      args.insert(args.end(), {"--store", store});
    return args;
  }

  ServerReply call(const std::string& path, const std::string& body) {
    return post(survivor->baseUrl() + path, body);
  }

  static PostgresInstance* postgres;
  TempDir dir;
  std::string store;
  std::unique_ptr<GameServer> survivor;
};

PostgresInstance* RedeemKillTest::postgres = nullptr;

TEST_P(RedeemKillTest, AnInstanceKilledAfterItsCommitLeavesTheGameToTheResume) {
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Each round signs up a new member and issues a new code, so nothing used up in an earlier
    // round matters here.
    const std::string oldPhone = ldataOf(call("entry/pre_entry", "ver_app=1.0.0&type=2"));
    const ServerReply issued =
        call("transfer/issue", "ldata=" + oldPhone + "&password=neko2024&state=" + kState);
    ASSERT_EQ(issued.errorCode(), 100000) << issued.text;
    const std::string code = issued.json()["transfer_code"].GetString();
    char id[33];
    // 32 hex digits and the terminator fill the 33 bytes: round 1 gives 26 zeros and then
    // "feed01". A separate id per round keeps a resume from matching an earlier redeem.
    std::snprintf(id, sizeof id, "%032x", 0xfeed00 + round);
    const std::string redeem = "code=" + code + "&request_id=" + id;

    // The SQLite folder is one process's at a time.
    if (onSqlite()) survivor.reset();
    // The std::string picks the constructor that runs a given program; a plain literal would
    // convert equally well to a path and leave the call ambiguous.
    ServerProgram dying(std::string(VELMORA_DYING_SERVER_PROGRAM),
                        dir.path() / ("dying-" + std::to_string(round) + ".log"), storeArgs());
    const std::string url = dying.baseUrl();
    ASSERT_FALSE(url.empty()) << "the dying instance did not start";
    const ServerReply lost = post(url + "transfer/redeem", redeem + "&password=neko2024");
    EXPECT_EQ(lost.status, 0) << "no answer came: " << lost.text;
    // Blocks until the child is gone, which on SQLite also frees the folder before the survivor
    // starts on it again.
    const int status = dying.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    if (onSqlite()) startSurvivor();

    // Asked before the resume, so the refusal can only come from the redeem that was cut off.
    EXPECT_EQ(call("ver/cf", "ldata=" + oldPhone).errorCode(), 200203) << "committed before the kill";
    // Sent without the password: the code and the request id are enough to resume.
    const ServerReply resumed = call("transfer/redeem", redeem);
    ASSERT_EQ(resumed.errorCode(), 100000) << resumed.text;
    EXPECT_EQ(resumed.json()["state"].GetString(), kState);
    EXPECT_EQ(call("ver/cf", "ldata=" + std::string(resumed.json()["ldata"].GetString())).errorCode(),
              100000);
    // Repeating the request with its id gives the same bytes again, while the same code without an
    // id is refused as a new redeem.
    EXPECT_EQ(call("transfer/redeem", redeem + "&password=neko2024").raw, resumed.raw);
    EXPECT_EQ(call("transfer/redeem", "code=" + code + "&password=neko2024").errorCode(), 200603);
  }
}

// SetUp() and onSqlite() compare with these exact strings, which also become the test name
// suffixes.
INSTANTIATE_TEST_SUITE_P(Stores, RedeemKillTest, testing::Values("sqlite", "postgres"),
                         [](const testing::TestParamInfo<std::string>& store) { return store.param; });

}  // namespace
