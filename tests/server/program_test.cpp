#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "server/server_client.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::ServerReply;
using velmora::testing::TempDir;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The velmora-server program on a free loopback port, its stderr in a file.
class ServerProgram {
 public:
  ServerProgram(const std::filesystem::path& data, const std::filesystem::path& log,
                std::vector<std::string> extra = {})
      : log_(log) {
    std::vector<std::string> args = {VELMORA_SERVER_PROGRAM, "--listen", "127.0.0.1:0", "--data", data.string(),
                                     "--threads", "4"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    spawned_ = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }

  ~ServerProgram() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      wait();
    }
  }

  // Waits for the "listening on <url>" line; empty when the program ended first.
  std::string baseUrl() {
    const std::string marker = "listening on ";
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (spawned_ && std::chrono::steady_clock::now() < limit) {
      std::string text = readFile(log_);
      std::size_t at = text.find(marker);
      std::size_t end = text.find('\n', at);
      if (at != std::string::npos && end != std::string::npos) return text.substr(at + marker.size(), end - at - marker.size());
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        waited_ = true;
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
  }

  void signal(int sig) { kill(pid_, sig); }

  int wait() {
    if (!waited_) waitpid(pid_, &status_, 0);
    waited_ = true;
    return status_;
  }

 private:
  std::filesystem::path log_;
  pid_t pid_ = -1;
  bool spawned_ = false;
  bool waited_ = false;
  int status_ = 0;
};

std::string integrityCheck(const std::filesystem::path& db) {
  sqlite3* handle = nullptr;
  std::string result;
  if (sqlite3_open(db.c_str(), &handle) == SQLITE_OK) {
    sqlite3_exec(
        handle, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] ? values[0] : "";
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

TEST(ServerProgram, RefusesToStartWithoutADataFolder) {
  TempDir dir;
  std::filesystem::path log = dir.path() / "stderr.log";
  std::string command = std::string(VELMORA_SERVER_PROGRAM) + " --listen 127.0.0.1:0 2>" + log.string();
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_NE(readFile(log).find("data folder"), std::string::npos);
}

TEST(ServerProgram, StoreSurvivesSigkillDuringWrites) {
  TempDir dir;
  std::filesystem::path data = dir.path() / "data";
  std::vector<std::string> acknowledged;
  {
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
        std::lock_guard lock(mutex);
        if (acknowledged.size() >= 60) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    program.signal(SIGKILL);
    int status = program.wait();
    stop = true;
    for (auto& t : writers) t.join();
    ASSERT_TRUE(WIFSIGNALED(status));
  }

  EXPECT_EQ(integrityCheck(data / "members.db"), "ok");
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
  std::filesystem::rename(accessLog, dir.path() / "access.log.1");

  program.signal(SIGHUP);
  // The reopened file appears once the signal has been handled; the server answers throughout.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::exists(accessLog) && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(velmora::testing::get(base + "health").status, 200);
  EXPECT_NE(readFile(accessLog).find("GET /health 200"), std::string::npos) << readFile(accessLog);
  EXPECT_NE(readFile(dir.path() / "access.log.1").find("GET /health 200"), std::string::npos);
  program.signal(SIGTERM);
  int status = program.wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
