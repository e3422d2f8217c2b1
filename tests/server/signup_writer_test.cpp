// Sign-ups on SQLite go through one writer that commits many in one transaction: none is answered
// before its commit, a full queue is refused at once (and counted), and while sign-ups wait the
// other exchanges are answered. The test holds the writer before its commits, so what it sees does
// not depend on the disk's speed.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/loopback_server.h"
#include "server/server_client.h"

namespace {

using velmora::testing::ldataOf;
using velmora::testing::post;
using velmora::testing::ServerReply;

constexpr const char* kSignup = "ver_app=1.0.0&type=2";

class SignupWriterTest : public velmora::testing::LoopbackServerTest {
 protected:
  void TearDown() override { letCommitsGo(); }

  velmora::server::ServerConfig heldConfig(std::size_t queue) {
    velmora::server::ServerConfig c = config();
    c.threads = 4;
    c.signupQueue = queue;
    c.signupsPerMinute = 0;
    c.beforeSignupCommit = [this] {
      std::unique_lock lock(mutex);
      ++held;
      changed.notify_all();
      changed.wait(lock, [this] { return open; });
    };
    return c;
  }
  void letCommitsGo() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool commitsHeld(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return held >= n; });
  }
  ServerReply call(const std::string& path, const std::string& body) {
    return post(server->baseUrl() + path, body);
  }
  double series(const std::string& name) {
    std::string text = velmora::testing::get(server->baseUrl() + "metrics").raw;
    std::size_t at = text.find("\n" + name + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + name.size() + 2));
  }

  std::mutex mutex;
  std::condition_variable changed;
  int held = 0;
  bool open = false;
};

TEST_F(SignupWriterTest, SignupsWaitForOneCommitAndTheRestIsAnsweredMeanwhile) {
  // One member made before the writer is held, for the version check and the registration.
  start(heldConfig(4));
  letCommitsGo();
  std::string member = ldataOf(call("entry/pre_entry", kSignup));
  ASSERT_FALSE(member.empty());
  {
    std::lock_guard lock(mutex);
    open = false;
    held = 0;
  }
  const double commitsBefore = series("velmora_signup_commits_total");

  // One first, which the writer takes and is held before committing; then five at once: four
  // wait in the queue, the fifth is refused at once.
  constexpr int kSignups = 6;
  std::vector<ServerReply> answers(kSignups);
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  auto signUp = [&](int i) {
    answers[i] = call("entry/pre_entry", kSignup);
    ++answered;
  };
  clients.emplace_back(signUp, 0);
  ASSERT_TRUE(commitsHeld(1));
  std::barrier together(kSignups - 1);
  for (int i = 1; i < kSignups; ++i) {
    clients.emplace_back([&, i] {
      together.arrive_and_wait();
      signUp(i);
    });
  }
  for (int i = 0; i < 3000 && (series("velmora_signup_queue") < 4 || answered.load() < 1); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(series("velmora_signup_queue"), 4);
  // Sign-ups wait; health checks, version checks and registrations do not.
  EXPECT_EQ(velmora::testing::get(server->baseUrl() + "health").status, 200);
  EXPECT_EQ(call("ver/cf", "ldata=" + member).errorCode(), 100000);
  EXPECT_EQ(call("entry/regist", "ldata=" + member).errorCode(), 100000);
  EXPECT_EQ(answered.load(), kSignups - 5) << "a sign-up was answered before its commit";
  letCommitsGo();
  for (auto& t : clients) t.join();

  std::set<std::int64_t> ids;
  int busy = 0;
  for (const ServerReply& a : answers) {
    if (a.errorCode() == 200430) {
      EXPECT_EQ(a.status, 503);
      ++busy;
      continue;
    }
    ASSERT_EQ(a.errorCode(), 100000) << a.text;
    ids.insert(a.json()["member_id"].GetInt64());
    // Each answered member is in the store: its version check passes.
    EXPECT_EQ(call("ver/cf", "ldata=" + ldataOf(a)).errorCode(), 100000);
  }
  EXPECT_EQ(busy, kSignups - 5);
  EXPECT_EQ(ids.size(), 5u) << "every member has its own id";
  // The held one, then the four that waited together.
  EXPECT_EQ(series("velmora_signup_commits_total") - commitsBefore, 2);
  EXPECT_EQ(series("velmora_limit_refusals_total{limit=\"signup_queue\"}"), kSignups - 5);
}

}  // namespace
