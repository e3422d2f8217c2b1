#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/postgres_instance.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "server/server_program.h"
#include "support/temp_dir.h"

namespace {

using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::PostgresInstance;
using velmora::testing::ServerProgram;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

// A file that cannot be opened gives an empty string rather than an error, so callers can poll a
// log that does not exist yet.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// An intact database gives the single row "ok". Problems are reported as other rows, which are
// joined here and so differ from "ok"; a failed open leaves the result empty.
std::string integrityCheck(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  std::string result;
  if (sqlite3_open(db.c_str(), &handle) == SQLITE_OK) {
    sqlite3_exec(
        handle, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
          // Zero lets sqlite3_exec go on to the next row; another value would abort the query.
          return 0;
        },
        &result, nullptr);
  }
  sqlite3_close(handle);
  return result;
}

TEST(ServerProgram, StopsCleanlyOnSigterm) {
  TempDir dir;
  ServerProgram program(dir.path() / "data", dir.path() / "stderr.log");
  std::string base = program.baseUrl();
  ASSERT_FALSE(base.empty()) << readFile(dir.path() / "stderr.log");
  EXPECT_EQ(post(base + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"}).errorCode(), 100000);
  program.signal(SIGTERM);
  int status = program.wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string log = readFile(dir.path() / "stderr.log");
  EXPECT_NE(log.find("stopping"), std::string::npos);
  // The secret never reaches the log.
  EXPECT_EQ(log.find(readFile(dir.path() / "data" / "secret").substr(0, 64)), std::string::npos);
}

// A stopping program refuses new connections at once, answers the requests it had taken (one whose
// header block is still arriving, one whose body ends after that) and closes their connections
// after the answer, and exits within its drain limit even when a request never ends.
TEST(ServerProgram, SigtermRefusesNewConnectionsAnswersWhatItTookAndEndsInTime) {
  TempDir dir;
  // One request thread: the health check below is answered after that thread has read the
  // requests sent before it.
  ServerProgram program(dir.path() / "data", dir.path() / "stderr.log", {"--threads", "1"});
  std::string base = program.baseUrl();
  ASSERT_FALSE(base.empty()) << readFile(dir.path() / "stderr.log");
  const std::uint16_t port = program.port();
  const std::string body = "ver_app=1&type=2";
  const std::string head =
      "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nUUID: \r\nPASSWORD: 0\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\n\r\n";
  velmora::testing::RawConnection finishing(port), neverEnding(port), headersArriving(port);
  ASSERT_TRUE(finishing.send(head + body.substr(0, 5)));
  ASSERT_TRUE(neverEnding.send(head + body.substr(0, 5)));
  ASSERT_TRUE(headersArriving.send(head.substr(0, 20)));
  ASSERT_EQ(velmora::testing::get(base + "health").status, 200);

  program.signal(SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  bool refused = false;
  for (int i = 0; i < 400 && !refused; ++i) {
    refused = !velmora::testing::RawConnection(port).isOpen();
    if (!refused) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(refused) << "a stopping server still takes connections";
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::milliseconds(500));

  // A connection taken before the stop whose header block was still coming is served too.
  ASSERT_TRUE(headersArriving.send(head.substr(20) + body));
  const std::string late = headersArriving.readAll(std::chrono::seconds(5));
  EXPECT_EQ(late.rfind("HTTP/1.1 200", 0), 0u) << late;
  // A request in flight whose body ends 0.4 s after the signal, when no connection is still
  // sending its headers: the drain waits for requests, not only for header blocks.
  std::this_thread::sleep_until(signalled + std::chrono::milliseconds(400));
  ASSERT_TRUE(finishing.send(body.substr(5)));
  const std::string answer = finishing.readAll(std::chrono::seconds(5));
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;

  const int status = program.wait();
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, std::chrono::milliseconds(6500)) << "the drain is bounded";
  EXPECT_TRUE(neverEnding.closedWithin(std::chrono::seconds(1)));
}

TEST(ServerProgram, RefusesToStartWithoutADataFolder) {
  TempDir dir;
  std::filesystem::path log = dir.path() / "stderr.log";
  // The shell redirects stderr and passes the program's exit code on, so the result can be read
  // with the same wait macros.
  std::string command = std::string(VELMORA_SERVER_PROGRAM) + " --listen 127.0.0.1:0 2>" + log.string();
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(readFile(log).find("data folder"), std::string::npos);
}

// The folder is one process's (its members and budgets live in that process's memory): a second
// program on it refuses to start and names the process that holds it; once that one has ended,
// even by SIGKILL, the folder can be taken again.
TEST(ServerProgram, ASecondProgramOnOneDataFolderRefusesToStart) {
  TempDir dir;
  std::filesystem::path log = dir.path() / "second.log";
  auto second = [&] {
    // Bounded: a second program that wrongly starts is ended by timeout (status 124).
    std::string command = "timeout 10 " + std::string(VELMORA_SERVER_PROGRAM) +
                          " --listen 127.0.0.1:0 --data " + (dir.path() / "data").string() + " 2>" +
                          log.string();
    return std::system(command.c_str());
  };
  {
    ServerProgram first(dir.path() / "data", dir.path() / "first.log");
    ASSERT_FALSE(first.baseUrl().empty()) << readFile(dir.path() / "first.log");
    std::string holder = readFile(dir.path() / "data" / "lock");
    ASSERT_FALSE(holder.empty());
    holder.pop_back();  // its line end
    int status = second();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readFile(log).find("in use by process " + holder), std::string::npos) << readFile(log);
    EXPECT_EQ(
        post(first.baseUrl() + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"}).errorCode(),
        100000)
        << "the first goes on serving";
    first.signal(SIGKILL);
    first.wait();
  }
  ServerProgram again(dir.path() / "data", dir.path() / "again.log");
  EXPECT_FALSE(again.baseUrl().empty()) << readFile(dir.path() / "again.log");
}

TEST(ServerProgram, StoreSurvivesSigkillDuringWrites) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  // Holds the ldata of members whose sign-up and registration were both answered with success.
  // Only for these may the test demand that the store kept them.
  std::vector<std::string> acknowledged;
  {
    // The inner scope ends the first program before the second one opens the same store.
    ServerProgram program(data, dir.path() / "first.log", {"--signup-limit", "0"});
    std::string base = program.baseUrl();
    ASSERT_FALSE(base.empty()) << readFile(dir.path() / "first.log");
    std::mutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w) {
      writers.emplace_back([&] {
        while (!stop) {
          ServerReply reply = post(base + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"});
          // Requests also fail once the program is killed; the writers then keep looping here
          // until `stop` is set.
          if (reply.errorCode() != 100000) continue;
          std::string ldata = ldataOf(reply);
          if (post(base + "entry/regist", "ldata=" + ldata).errorCode() != 100000) continue;
          std::lock_guard lock(mutex);
          acknowledged.push_back(ldata);
        }
      });
    }
    // Kill while the writers are still sending.
    while (true) {
      {
        // The lock covers only the size check, so the writers can add entries during the sleep.
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 60) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.signal(SIGKILL);
    int status = program.wait();
    stop = true;
    // Join before any ASSERT that could leave the scope: destroying a joinable thread ends the
    // whole test program. After the join the list can be read without the lock.
    for (auto& t : writers) t.join();
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  EXPECT_EQ(integrityCheck(data / "members.db"), "ok");
  // Starts on the same folder, so the ldata handed out earlier must still pass against the stored
  // members.
  ServerProgram restarted(data, dir.path() / "second.log");
  std::string base = restarted.baseUrl();
  ASSERT_FALSE(base.empty()) << readFile(dir.path() / "second.log");
  for (const std::string& ldata : acknowledged) {
    ASSERT_EQ(post(base + "ver/cf", "ldata=" + ldata + "&ver_app=1&ver=0.0.0&size=l").errorCode(), 100000);
  }
  ServerReply fresh = post(base + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"});
  EXPECT_EQ(fresh.errorCode(), 100000);
  restarted.signal(SIGTERM);
  EXPECT_TRUE(WIFEXITED(restarted.wait()));
}

TEST(ServerProgram, SighupReopensTheAccessLogAndKeepsServing) {
  TempDir dir;
  std::filesystem::path accessLog = dir.path() / "access.log";
  ServerProgram program(dir.path() / "data", dir.path() / "stderr.log", {"--access-log", accessLog.string()});
  std::string base = program.baseUrl();
  ASSERT_FALSE(base.empty()) << readFile(dir.path() / "stderr.log");
  ASSERT_EQ(velmora::testing::get(base + "health").status, 200);
  // A request's line is written once its answer has gone out, which may be just after the client
  // has read it.
  auto written = [&](const std::filesystem::path& file) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (readFile(file).find("GET /health 200") == std::string::npos &&
           std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return readFile(file).find("GET /health 200") != std::string::npos;
  };
  ASSERT_TRUE(written(accessLog));
  std::filesystem::rename(accessLog, dir.path() / "access.log.1");

  program.signal(SIGHUP);
  // The reopened file appears once the signal has been handled; the server answers throughout.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(accessLog) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(velmora::testing::get(base + "health").status, 200);
  EXPECT_TRUE(written(accessLog)) << readFile(accessLog);
  EXPECT_NE(readFile(dir.path() / "access.log.1").find("GET /health 200"), std::string::npos);
  program.signal(SIGTERM);
  int status = program.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Two programs on one PostgreSQL store, without a data folder, sharing one secret file: a member
// signed up on one is checked and registered by the other.
TEST(ServerProgram, TwoProgramsServeOnePostgresStore) {
  PostgresInstance postgres;
  std::string why;
  ASSERT_TRUE(postgres.start(&why)) << "PostgreSQL did not start: " << why;
  std::string store = postgres.createDatabase("program", &why);
  ASSERT_FALSE(store.empty()) << why;
  TempDir dir;
  std::filesystem::path secret = dir.path() / "secret";
  const std::string secretText = "5f0c2a9e81d34b7a6c1e0f2d3b4a59687f1e2d3c4b5a69788796a5b4c3d2e1f0";
  {
    int fd = ::open(secret.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, secretText.data(), secretText.size()), ssize_t(secretText.size()));
    ::close(fd);
  }
  const std::vector<std::string> args = {"--store", store, "--secret-file", secret.string()};
  ServerProgram first(dir.path() / "first.log", args);
  ServerProgram second(dir.path() / "second.log", args);
  std::string firstBase = first.baseUrl();
  std::string secondBase = second.baseUrl();
  ASSERT_FALSE(firstBase.empty()) << readFile(dir.path() / "first.log");
  ASSERT_FALSE(secondBase.empty()) << readFile(dir.path() / "second.log");
  ASSERT_NE(firstBase, secondBase);

  ServerReply signup = post(firstBase + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"});
  ASSERT_EQ(signup.errorCode(), 100000) << signup.text;
  std::string ldata = ldataOf(signup);
  const std::string check = "ldata=" + ldata + "&ver_app=1&ver=0.0.0&size=l";
  EXPECT_EQ(post(firstBase + "ver/cf", check).errorCode(), 100000);
  EXPECT_EQ(post(secondBase + "ver/cf", check).errorCode(), 100000);
  EXPECT_EQ(post(secondBase + "entry/regist", "ldata=" + ldata).errorCode(), 100000);
  ServerReply secondSignup = post(secondBase + "entry/pre_entry", "ver_app=1&type=2", {"UUID;", "PASSWORD: 0"});
  ASSERT_EQ(secondSignup.errorCode(), 100000) << secondSignup.text;
  EXPECT_EQ(post(firstBase + "ver/cf", "ldata=" + ldataOf(secondSignup)).errorCode(), 100000);
  // Both wrote to the one store: two members, the first registered through the second program.
  PGconn* conn = PQconnectdb(store.c_str());
  PGresult* rows = PQexec(conn, "SELECT registered_at IS NOT NULL FROM members ORDER BY member_id");
  ASSERT_EQ(PQresultStatus(rows), PGRES_TUPLES_OK) << PQerrorMessage(conn);
  ASSERT_EQ(PQntuples(rows), 2);
  EXPECT_STREQ(PQgetvalue(rows, 0, 0), "t");
  EXPECT_STREQ(PQgetvalue(rows, 1, 0), "f");
  PQclear(rows);
  PQfinish(conn);

  EXPECT_TRUE(first.terminate());
  EXPECT_TRUE(second.terminate());
  for (const char* name : {"first.log", "second.log"}) {
    std::string log = readFile(dir.path() / name);
    EXPECT_NE(log.find("stopping"), std::string::npos) << log;
    EXPECT_EQ(log.find(secretText), std::string::npos) << "the secret never reaches the log";
  }
}

}  // namespace
