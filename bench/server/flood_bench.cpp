// Version checks while a flood of other exchanges from many client addresses runs, each flood and
// its measured checks in the same run: sign-ups from 20,000 addresses on an SQLite store, then
// transfer issues and redeems from 60,000 addresses on two instances sharing one PostgreSQL
// database of the benchmark's own. The flood is wrk on keep-alive connections through the
// servers' trusted proxy (127.0.0.1), each request naming its client in X-Forwarded-For, so that
// every address counts against its own budgets; the version checks come from another client, a
// new connection each, every 2 ms. Prints the checks' 99th percentile as BENCH lines; not a
// Google Benchmark.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "codecs/DataConverter.h"
#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::server::GameServer;
using velmora::server::ServerConfig;

constexpr int kFloodSeconds = 4;
constexpr int kWrkThreads = 4;

// A wrk script that sends `requests` in turn (path and body) and names a client address in
// X-Forwarded-For: 10.x.y.z for address n of `addresses`, taken in turn by every connection of
// every thread, so that each address sends its share. Instance `slot` of `slots` flooded together
// takes the addresses n with n % slots == slot. With `rounds`, each thread stops once every
// address has sent that many (0: the flood's whole length).
std::string floodScript(const std::vector<std::pair<std::string, std::string>>& requests, int addresses,
                        int slot, int slots, int rounds = 0) {
  std::string s = "local requests = {\n";
  for (const auto& [path, body] : requests) s += "  {\"" + path + "\", \"" + body + "\"},\n";
  s += "}\n"
       "local threads = 0\n"
       "function setup(thread)\n"
       "  thread:set(\"id\", threads)\n"
       "  threads = threads + 1\n"
       "end\n"
       "local counter = 0\n"
       "local last = " +
       std::to_string(rounds * addresses / slots / kWrkThreads) +
       "\n"
       "request = function()\n"
       "  if last > 0 and counter >= last then\n"
       "    wrk.thread:stop()\n"
       "    return wrk.format(\"GET\", \"/health\")\n"
       "  end\n"
       "  local n = ((counter * " +
       std::to_string(kWrkThreads) + " + id) * " + std::to_string(slots) + " + " + std::to_string(slot) +
       ") % " + std::to_string(addresses) +
       "\n"
       "  local r = requests[counter % #requests + 1]\n"
       "  counter = counter + 1\n"
       "  local address = string.format(\"10.%d.%d.%d\", math.floor(n / 65536), math.floor(n / 256) % 256, n "
       "% 256)\n"
       "  return wrk.format(\"POST\", r[1], {[\"X-Forwarded-For\"] = address,\n"
       "    [\"Content-Type\"] = \"application/x-www-form-urlencoded\"}, r[2])\n"
       "end\n";
  return s;
}

struct Flood {
  long requests = 0;  // wrk's count of answers
  bool ok = false;
};

// Runs wrk with `connections` for kFloodSeconds against `base`; blocks until it ends.
Flood runFlood(const std::filesystem::path& dir, const std::string& name, const std::string& base,
               int connections, const std::string& script) {
  std::filesystem::path scriptPath = dir / (name + ".lua");
  std::filesystem::path outPath = dir / (name + ".out");
  std::ofstream(scriptPath) << script;
  std::string command = "wrk -t" + std::to_string(kWrkThreads) + " -c" + std::to_string(connections) + " -d" +
                        std::to_string(kFloodSeconds) + "s --timeout 10s -s " + scriptPath.string() + " " +
                        base + " > " + outPath.string() + " 2>&1";
  Flood flood;
  flood.ok = std::system(command.c_str()) == 0;
  std::ifstream in(outPath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "--- %s\n%s", name.c_str(), text.c_str());
  std::smatch m;
  if (std::regex_search(text, m, std::regex("([0-9]+) requests in"))) flood.requests = std::stol(m[1]);
  return flood;
}

// The value of one series in the instance's /metrics (0 when absent).
double series(const GameServer& server, const std::string& name) {
  std::string text = velmora::testing::get(server.baseUrl() + "metrics").raw;
  std::size_t at = text.find("\n" + name + " ");
  return at == std::string::npos ? 0 : std::stod(text.substr(at + name.size() + 2));
}

// Signs up one member and answers the body of a version check for it ("" on failure).
std::string versionCheckBody(const GameServer& server) {
  auto signup = velmora::testing::post(server.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
  if (signup.errorCode() != 100000) return "";
  std::string body = "ldata=" + velmora::testing::ldataOf(signup) + "&ver_app=1.0.0&ver=0.0.0&size=l";
  return velmora::testing::post(server.baseUrl() + "ver/cf", body).errorCode() == 100000 ? body : "";
}

std::string versionCheckRequest(const std::string& body) {
  return "POST /ver/cf HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
         "application/x-www-form-urlencoded\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Version checks from kCheckers clients, each sending to `servers` in turn, one every 2 ms on a
// new connection each, from 300 ms after the flood's start while `flooding` holds (and not in its
// last 200 ms); their round trips in ms. A check that is not answered 200 ends the measurement and
// is reported as a negative time.
std::vector<double> checksDuring(const std::vector<const GameServer*>& servers,
                                 const std::vector<std::string>& requests,
                                 const std::atomic<bool>& flooding) {
  constexpr int kCheckers = 4;
  std::vector<double> each[kCheckers];
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kFloodSeconds * 1000 - 200);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // every connection of the flood under way
  std::vector<std::thread> checkers;
  for (int c = 0; c < kCheckers; ++c) {
    checkers.emplace_back([&, c] {
      for (std::size_t i = std::size_t(c); flooding.load() && Clock::now() < until; ++i) {
        std::size_t k = i % servers.size();
        Clock::time_point start = Clock::now();
        int status = velmora::testing::rawStatus(servers[k]->port(), requests[k]);
        double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (status != 200) {
          std::fprintf(stderr, "a version check during the flood was answered %d\n", status);
          each[c].push_back(-1);
          return;
        }
        each[c].push_back(took);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  for (auto& t : checkers) t.join();
  std::vector<double> millis;
  for (auto& e : each) millis.insert(millis.end(), e.begin(), e.end());
  return millis;
}

// The 99th percentile, or a negative value when a check failed or too few were made.
double p99(std::vector<double> millis) {
  if (millis.size() < 200 || std::find(millis.begin(), millis.end(), -1.0) != millis.end()) return -1;
  std::sort(millis.begin(), millis.end());
  std::fprintf(stderr, "--- version checks: %zu, median %.3f ms, slowest %.3f ms\n", millis.size(),
               millis[millis.size() / 2], millis.back());
  return millis[millis.size() * 99 / 100];
}

ServerConfig floodConfig(const velmora::testing::TempDir& dir, const std::string& name) {
  ServerConfig config;
  config.port = 0;
  config.dataDir = dir.path() / name;
  config.accessLog = (dir.path() / (name + "-access.log")).string();
  config.threads = std::max(2u, std::thread::hardware_concurrency() / 4);
  config.trustedProxies = {"127.0.0.1"};
  return config;
}

// Sign-ups from 20,000 addresses on 128 connections, each address within its sign-up budget (the
// first burst of 10), on SQLite; answers the version checks' p99 in ms (negative on failure).
double signupFlood(const velmora::testing::TempDir& dir) {
  constexpr int kAddresses = 20'000;
  constexpr int kConnections = 128;
  ServerConfig config = floodConfig(dir, "signups");
  // Each address sends its first burst and no more, however fast the server answers.
  const int kBurst = int(config.signupBurst);
  GameServer server(config);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "sign-up flood server: %s\n", error.c_str());
    return -1;
  }
  std::string body = versionCheckBody(server);
  if (body.empty()) {
    std::fprintf(stderr, "no member for the version checks\n");
    return -1;
  }
  std::atomic<bool> flooding{true};
  Flood flood;
  std::thread wrk([&] {
    flood = runFlood(dir.path(), "signup_flood", server.baseUrl(), kConnections,
                     floodScript({{"/entry/pre_entry", "ver_app=1.0.0&type=2"}}, kAddresses, 0, 1, kBurst));
    flooding.store(false);
  });
  std::vector<double> millis = checksDuring({&server}, {versionCheckRequest(body)}, flooding);
  wrk.join();
  const double signedUp = series(server, "velmora_requests_total{endpoint=\"signup\",code=\"200\"}");
  const double limited = series(server, "velmora_limit_refusals_total{limit=\"signups\"}");
  const double queueFull = series(server, "velmora_limit_refusals_total{limit=\"signup_queue\"}");
  const double commits = series(server, "velmora_signup_commits_total");
  std::fprintf(stderr,
               "--- sign-up flood: %ld answers, %.0f signed up in %.0f commits, %.0f over an address's "
               "budget, %.0f queue full; %zu version checks\n",
               flood.requests, signedUp, commits, limited, queueFull, millis.size());
  // Every address sent sign-ups, and none beyond its budget.
  if (!flood.ok || signedUp < kAddresses || limited > 0) {
    std::fprintf(stderr, "the sign-up flood did not reach every address within its budget\n");
    return -1;
  }
  return p99(millis);
}

// Transfer issues and redeems from 60,000 addresses on two instances of one PostgreSQL database,
// 512 connections each; answers the version checks' p99 in ms over both (negative on failure).
double transferFlood(const velmora::testing::TempDir& dir) {
  constexpr int kAddresses = 60'000;
  constexpr int kConnections = 512;
  velmora::testing::PostgresInstance postgres;
  std::string error, store;
  if (!postgres.start(&error) || (store = postgres.createDatabase("flood", &error)).empty()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
    return -1;
  }
  std::vector<std::unique_ptr<GameServer>> servers;
  for (int i = 0; i < 2; ++i) {
    ServerConfig config = floodConfig(dir, "transfers-" + std::to_string(i));
    config.store = store;
    config.secretFile = dir.path() / "transfer-secret";
    servers.push_back(std::make_unique<GameServer>(config));
    if (!servers.back()->start(&error)) {
      std::fprintf(stderr, "transfer flood server: %s\n", error.c_str());
      return -1;
    }
  }
  std::vector<std::string> checks;
  std::string issueBody;
  for (auto& s : servers) {
    std::string body = versionCheckBody(*s);
    if (body.empty()) {
      std::fprintf(stderr, "no member for the version checks\n");
      return -1;
    }
    checks.push_back(versionCheckRequest(body));
  }
  // The flood's issues are for a member of its own, whose code each new issue replaces.
  auto member = velmora::testing::post(servers[0]->baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
  std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":1})"));
  issueBody = "ldata=" + velmora::testing::ldataOf(member) + "&password=neko2024&state=" + state;
  const std::vector<std::pair<std::string, std::string>> requests = {
      {"/transfer/issue", issueBody},
      {"/transfer/redeem", "code=ABCDEFGHJK&password=neko2024&ver_app=1.0.0"}};
  std::atomic<int> running{2};
  std::atomic<bool> flooding{true};
  Flood floods[2];
  std::vector<std::thread> wrk;
  for (int i = 0; i < 2; ++i) {
    wrk.emplace_back([&, i] {
      floods[i] = runFlood(dir.path(), "transfer_flood_" + std::to_string(i), servers[i]->baseUrl(),
                           kConnections, floodScript(requests, kAddresses, i, 2));
      if (--running == 0) flooding.store(false);
    });
  }
  std::vector<double> millis = checksDuring({servers[0].get(), servers[1].get()}, checks, flooding);
  for (auto& t : wrk) t.join();
  double answered = 0, busy = 0, limited = 0, failed = 0;
  for (auto& s : servers) {
    for (const char* endpoint : {"transfer_issue", "transfer_redeem"}) {
      for (const char* code : {"200", "400", "403", "404", "429", "500", "503"}) {
        double n = series(
            *s, std::string("velmora_requests_total{endpoint=\"") + endpoint + "\",code=\"" + code + "\"}");
        answered += n;
        if (std::string(code) == "503") busy += n;
        if (std::string(code) == "429") limited += n;
        if (std::string(code) == "500") failed += n;
      }
    }
  }
  double queueFull = series(*servers[0], "velmora_limit_refusals_total{limit=\"transfer_store_busy\"}") +
                     series(*servers[1], "velmora_limit_refusals_total{limit=\"transfer_store_busy\"}");
  std::fprintf(
      stderr,
      "--- transfer flood: %ld + %ld answers; %.0f transfer answers, %.0f refused busy (%.0f of them "
      "with the budget queue full), %.0f refused by a budget, %.0f store failures; %zu version checks\n",
      floods[0].requests, floods[1].requests, answered, busy, queueFull, limited, failed, millis.size());
  // Every address sent transfers, and the store answered them.
  if (!floods[0].ok || !floods[1].ok || answered < kAddresses || failed > 0) {
    std::fprintf(stderr, "the transfer flood did not reach every address, or the store failed\n");
    return -1;
  }
  return p99(millis);
}

}  // namespace

int main() {
  velmora::testing::TempDir dir;
  double signups = signupFlood(dir);
  if (signups < 0) {
    std::fprintf(stderr, "the sign-up flood's version checks did not run\n");
    return 1;
  }
  std::printf("BENCH server_version_check_p99_signup_flood %.3f ms\n", signups);
  std::fflush(stdout);
  double transfers = transferFlood(dir);
  if (transfers < 0) {
    std::fprintf(stderr, "the transfer flood's version checks did not run\n");
    return 1;
  }
  std::printf("BENCH server_version_check_p99_transfer_flood_postgres %.3f ms\n", transfers);
  return 0;
}
