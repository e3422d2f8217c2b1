// The server's soak: the velmora-server program on one store under version checks (wrk) and
// concurrent sign-ups and registrations, killed with SIGKILL and started again on the same store
// at intervals. Samples its memory and open files every second. Passes when nothing failed while
// the server was up, every acknowledged registration still verifies at the end, and memory and
// open files stay flat after the warm-up.
//
//   velmora-soak --seconds N --server PATH
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/server_client.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using velmora::testing::ldataOf;
using velmora::testing::post;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run of the server program; its stderr goes to `log`.
class Server {
 public:
  Server(const std::string& program, const std::filesystem::path& data, const std::filesystem::path& log) {
    std::vector<std::string> args = {program, "--listen", "127.0.0.1:0", "--data", data.string(), "--threads", "4",
                                     "--signup-limit", "0", "--access-log", "none"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    const std::string marker = "listening on ";
    for (auto limit = Clock::now() + std::chrono::seconds(20); pid_ > 0 && Clock::now() < limit;) {
      std::string text = readFile(log);
      std::size_t at = text.find(marker), end = text.find('\n', at);
      if (at != std::string::npos && end != std::string::npos) {
        url_ = text.substr(at + marker.size(), end - at - marker.size());
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  ~Server() { kill(SIGKILL); }
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  const std::string& url() const { return url_; }
  pid_t pid() const { return pid_; }

  // Resident memory in kB and open descriptors, read from /proc.
  long rssKb() const {
    std::smatch m;
    std::string status = readFile("/proc/" + std::to_string(pid_) + "/status");
    return std::regex_search(status, m, std::regex("VmRSS:\\s+([0-9]+)")) ? std::stol(m[1]) : -1;
  }
  long openFiles() const {
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      ++n;
    }
    return n;
  }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

struct Totals {
  std::mutex mutex;
  std::vector<std::string> acknowledged;  // ldata of members whose registration was answered
  std::atomic<long> signups{0};
  std::atomic<long> failuresWhileUp{0};
};

// Sign-ups each followed by the registration, until `stop`; failures count only while `up`.
void signupLoop(const std::atomic<bool>& stop, const std::atomic<bool>& up, const std::string& base, Totals& totals) {
  while (!stop) {
    auto reply = post(base + "entry/pre_entry", "ver_app=1.0.0&type=2", {"UUID;", "PASSWORD: 0"});
    bool wasUp = up;
    if (reply.errorCode() != 100000) {
      if (wasUp && up) ++totals.failuresWhileUp;
      continue;
    }
    ++totals.signups;
    std::string ldata = ldataOf(reply);
    if (post(base + "entry/regist", "ldata=" + ldata).errorCode() != 100000) {
      if (wasUp && up) ++totals.failuresWhileUp;
      continue;
    }
    std::lock_guard lock(totals.mutex);
    totals.acknowledged.push_back(ldata);
  }
}

// wrk on the version check with a genuine ldata, for `seconds`; the failure count it reports.
long versionLoad(const std::filesystem::path& dir, const std::string& base, const std::string& ldata, int seconds) {
  std::filesystem::path script = dir / "version.lua", out = dir / "wrk.out";
  std::ofstream(script) << "wrk.method = \"POST\"\nwrk.body = \"ldata=" << ldata
                        << "&ver_app=1.0.0&ver=0.0.0&size=l\"\n"
                           "done = function(s, l, r)\n  local e = s.errors\n"
                           "  io.write(string.format(\"FAILURES %d\\n\", e.connect + e.read + e.write + e.status + e.timeout))\n"
                           "end\n";
  std::string command = "wrk -t2 -c16 -d" + std::to_string(seconds) + "s -s " + script.string() + " " + base +
                        "ver/cf > " + out.string() + " 2>&1";
  if (std::system(command.c_str()) != 0) return -1;
  std::smatch m;
  std::string text = readFile(out);
  return std::regex_search(text, m, std::regex("FAILURES ([0-9]+)")) ? std::stol(m[1]) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 30;
  std::string program;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--seconds") seconds = std::max(6, std::atoi(argv[i + 1]));
    if (flag == "--server") program = argv[i + 1];
  }
  if (program.empty()) {
    std::fprintf(stderr, "usage: velmora-soak --seconds N --server PATH-TO-velmora-server\n");
    return 2;
  }
  velmora::testing::TempDir dir("velmora-soak");
  const auto data = dir.path() / "data";
  Totals totals;
  int failed = 0, passed = 0;
  auto check = [&](bool ok, const std::string& what) {
    std::printf("soak: %s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    (ok ? passed : failed)++;
  };

  // Three rounds on the same store, each ended by SIGKILL; the first, half of the time, is the one
  // whose memory and open files must stay flat.
  const int rounds = 3;
  std::vector<long> rss, files;
  for (int round = 0; round < rounds; ++round) {
    const int roundSeconds = std::max(2, round == 0 ? seconds / 2 : seconds / 4);
    Server server(program, data, dir.path() / ("server-" + std::to_string(round) + ".log"));
    if (server.url().empty()) {
      check(false, "the server starts on the store (round " + std::to_string(round + 1) + ")");
      break;
    }
    auto first = post(server.url() + "entry/pre_entry", "ver_app=1.0.0&type=2", {"UUID;", "PASSWORD: 0"});
    std::atomic<bool> stop{false}, up{true};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) writers.emplace_back(signupLoop, std::cref(stop), std::cref(up), server.url(), std::ref(totals));
    std::thread sampler([&] {
      while (!stop) {
        long r = server.rssKb(), f = server.openFiles();
        if (r > 0 && round == 0) {
          std::lock_guard lock(totals.mutex);
          rss.push_back(r);
          files.push_back(f);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    });
    long wrkFailures = versionLoad(dir.path(), server.url(), ldataOf(first), roundSeconds);
    check(wrkFailures == 0, "round " + std::to_string(round + 1) + ": " + std::to_string(wrkFailures) +
                                " failed version checks under load");
    up = false;
    server.kill(SIGKILL);
    stop = true;
    for (auto& t : writers) t.join();
    sampler.join();
  }

  check(totals.failuresWhileUp == 0, std::to_string(totals.failuresWhileUp.load()) +
                                         " sign-ups or registrations failed while the server was up");
  check(totals.signups > 0, std::to_string(totals.signups.load()) + " sign-ups answered");
  // Nothing acknowledged is lost to the kills.
  {
    Server server(program, data, dir.path() / "final.log");
    long lost = 0;
    for (const std::string& ldata : totals.acknowledged) {
      if (post(server.url() + "ver/cf", "ldata=" + ldata + "&ver_app=1&ver=0.0.0&size=l").errorCode() != 100000) ++lost;
    }
    check(!server.url().empty() && lost == 0, std::to_string(totals.acknowledged.size()) +
                                                  " acknowledged registrations checked after the last kill, " +
                                                  std::to_string(lost) + " lost");
  }
  // Flat memory and descriptors in the first round: its last third against its first third's peak.
  if (rss.size() >= 6) {
    std::size_t third = rss.size() / 3;
    long early = *std::max_element(rss.begin(), rss.begin() + long(third));
    long late = *std::max_element(rss.end() - long(third), rss.end());
    long earlyFiles = *std::max_element(files.begin(), files.begin() + long(third));
    long lateFiles = *std::max_element(files.end() - long(third), files.end());
    std::printf("soak: memory %ld kB early, %ld kB late; open files %ld early, %ld late\n", early, late, earlyFiles,
                lateFiles);
    check(late - early < 16 * 1024, "memory stays within 16 MB of the early peak");
    check(lateFiles - earlyFiles < 32, "open files stay flat");
  } else {
    check(false, "enough memory samples (" + std::to_string(rss.size()) + ")");
  }
  std::printf("soak: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
