// Drives wrk against an in-process game server on loopback: version checks (the exchange every
// start makes) and, in the same run, the constant /health answer, so the ratio shows what the
// protocol work costs beside the HTTP layer, and version checks against the
// same server on a PostgreSQL store of its own. The server gets a quarter of the hardware threads and
// wrk half, so that the server, not the load generator, limits both rates. Last, /health's latency
// while transfer issues flood a third server from many loopback addresses. Prints BENCH lines; not
// a Google Benchmark.
#include <libpq-fe.h>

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
#include "storage.h"
#include "support/temp_dir.h"

namespace {

constexpr int kConnections = 64;
constexpr int kSeconds = 4;

struct WrkResult {
  bool ok = false;
  double requestsPerSecond = 0;
  double p99Millis = 0;
  long failures = 0;
};

// A wrk script that sends one fixed request and prints the p99 latency and the failure count.
std::string script(const std::string& method, const std::string& body) {
  std::string s = "wrk.method = \"" + method + "\"\n";
  if (!body.empty()) s += "wrk.body = \"" + body + "\"\n";
  s += "done = function(summary, latency, requests)\n"
       "  local e = summary.errors\n"
       "  io.write(string.format(\"P99_US %f\\n\", latency:percentile(99)))\n"
       "  io.write(string.format(\"FAILURES %d\\n\", e.connect + e.read + e.write + e.status + e.timeout))\n"
       "end\n";
  return s;
}

WrkResult runWrk(const std::filesystem::path& dir, const std::string& name, const std::string& url,
                 const std::string& luaScript) {
  std::filesystem::path scriptPath = dir / (name + ".lua");
  std::filesystem::path outPath = dir / (name + ".out");
  std::ofstream(scriptPath) << luaScript;
  unsigned threads = std::max(2u, std::thread::hardware_concurrency() / 2);
  std::string command = "wrk -t" + std::to_string(threads) + " -c" + std::to_string(kConnections) + " -d" +
                        std::to_string(kSeconds) + "s -s " + scriptPath.string() + " " + url + " > " +
                        outPath.string() + " 2>&1";
  WrkResult result;
  if (std::system(command.c_str()) != 0) return result;
  std::ifstream in(outPath);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "--- %s\n%s", name.c_str(), text.c_str());
  std::smatch m;
  if (std::regex_search(text, m, std::regex("Requests/sec:\\s+([0-9.]+)"))) result.requestsPerSecond = std::stod(m[1]);
  if (std::regex_search(text, m, std::regex("P99_US ([0-9.]+)"))) result.p99Millis = std::stod(m[1]) / 1000.0;
  if (std::regex_search(text, m, std::regex("FAILURES ([0-9]+)"))) result.failures = std::stol(m[1]);
  result.ok = result.requestsPerSecond > 0;
  return result;
}

// Signs up one member and answers the body of a version check for it ("" on failure).
std::string versionCheckBody(const velmora::server::GameServer& server) {
  auto signup = velmora::testing::post(server.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2", {"UUID;", "PASSWORD: 0"});
  if (signup.errorCode() != 100000) {
    std::fprintf(stderr, "sign-up failed\n");
    return "";
  }
  std::string body = "ldata=" + velmora::testing::ldataOf(signup) + "&ver_app=1.0.0&ver=0.0.0&size=l";
  if (velmora::testing::post(server.baseUrl() + "ver/cf", body).errorCode() != 100000) {
    std::fprintf(stderr, "version check failed\n");
    return "";
  }
  return body;
}

velmora::server::ServerConfig serverConfig(const velmora::testing::TempDir& dir, const std::string& name) {
  velmora::server::ServerConfig config;
  config.port = 0;
  config.dataDir = dir.path() / name;
  config.accessLog = (dir.path() / (name + "-access.log")).string();
  config.threads = std::max(2u, std::thread::hardware_concurrency() / 4);
  return config;
}

// /health answered while a flood of transfer issues from many loopback addresses runs: each
// address sends issues as fast as they are answered for the flood's length (its first few within
// its limit, the rest refused at their headers), every accepted one a password hash at the
// default cost, or refused at once when the hashes are busy. Answers the 99th
// percentile of the health checks' round trips in ms (negative on failure).
double healthDuringIssueFlood(const velmora::testing::TempDir& dir) {
  using Clock = std::chrono::steady_clock;
  velmora::server::ServerConfig config = serverConfig(dir, "flood");
  velmora::server::GameServer server(config);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "flood server: %s\n", error.c_str());
    return -1;
  }
  auto signup = velmora::testing::post(server.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
  std::string state = DataConverter::base64_encode_text(DataConverter::lz4_compress(R"({"coin":1})"));
  std::string body = "ldata=" + velmora::testing::ldataOf(signup) + "&password=neko2024&state=" + state;
  std::string request = "POST /transfer/issue HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n" + body;
  constexpr int kAddresses = 40;
  constexpr auto kFlood = std::chrono::seconds(3);
  const Clock::time_point end = Clock::now() + kFlood;
  std::atomic<int> answered[4] = {};  // by status: 200, 429, 503, other
  std::vector<std::thread> flood;
  std::atomic<int> flooding{kAddresses};
  for (int a = 0; a < kAddresses; ++a) {
    flood.emplace_back([&, a] {
      std::string source = "127.0.0." + std::to_string(2 + a);
      for (int i = 0; i < 50000 && Clock::now() < end; ++i) {
        int status = velmora::testing::rawStatus(server.port(), request, source.c_str());
        ++answered[status == 200 ? 0 : status == 429 ? 1 : status == 503 ? 2 : 3];
      }
      --flooding;
    });
  }
  std::vector<double> millis;
  bool healthFailed = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the flood under way
  // Only while every address still floods.
  while (flooding.load() == kAddresses && millis.size() < 20000) {
    Clock::time_point start = Clock::now();
    int status = velmora::testing::rawStatus(server.port(),
                                             "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    if (status != 200) {
      healthFailed = true;
      break;
    }
    millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  for (auto& t : flood) t.join();
  std::fprintf(stderr,
               "--- issue flood: %d issued, %d refused by the address limits, %d refused busy, %d other; %zu "
               "health checks\n",
               answered[0].load(), answered[1].load(), answered[2].load(), answered[3].load(), millis.size());
  if (healthFailed || millis.size() < 100 || answered[0].load() == 0) return -1;
  std::sort(millis.begin(), millis.end());
  return millis[millis.size() * 99 / 100];
}

// The median time of one budget purge (256 rows, as the sweeper's batch) on a table of a million
// rows of which half are full again, as a flood of addresses leaves it. Negative when it did not run.
double budgetPurgeMillis(velmora::testing::PostgresInstance& postgres) {
  std::string error;
  std::string url = postgres.createDatabase("purge", &error);
  auto store = url.empty() ? nullptr
                           : velmora::server::openPostgresStorage(url, velmora::server::PostgresLimits{}, &error);
  if (!store) {
    std::fprintf(stderr, "purge store: %s\n", error.c_str());
    return -1;
  }
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* r = PQexec(conn,
                       "INSERT INTO address_budgets (kind, address, tokens, updated_at, full_at)"
                       " SELECT 'redeem', 'a' || g, 0, 0, CASE WHEN g % 2 = 0 THEN 10 ELSE 9e9 END"
                       " FROM generate_series(1, 1000000) g; ANALYZE address_budgets");
  bool filled = PQresultStatus(r) == PGRES_COMMAND_OK;
  PQclear(r);
  PQfinish(conn);
  if (!filled) return -1;
  constexpr int kBatch = 256;
  std::vector<double> millis;
  for (int i = 0; i < 31; ++i) {
    int removed = 0;
    auto began = std::chrono::steady_clock::now();
    if (store->purgeAddressBudgets(1000, kBatch, &removed) != velmora::server::StoreStatus::ok ||
        removed != kBatch) {
      std::fprintf(stderr, "a purge removed %d of %d rows\n", removed, kBatch);
      return -1;
    }
    millis.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
  }
  std::sort(millis.begin(), millis.end());
  return millis[millis.size() / 2];
}

}  // namespace

int main() {
  velmora::testing::TempDir dir;
  velmora::server::GameServer server(serverConfig(dir, "data"));
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server: %s\n", error.c_str());
    return 1;
  }
  std::string body = versionCheckBody(server);
  if (body.empty()) return 1;

  // The same server on a PostgreSQL store of its own: same threads, same load.
  velmora::testing::PostgresInstance postgres;
  std::string store;
  if (!postgres.start(&error) || (store = postgres.createDatabase("bench", &error)).empty()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
    return 1;
  }
  velmora::server::ServerConfig pgConfig = serverConfig(dir, "pg");
  pgConfig.store = store;
  velmora::server::GameServer pgServer(pgConfig);
  if (!pgServer.start(&error)) {
    std::fprintf(stderr, "server on PostgreSQL: %s\n", error.c_str());
    return 1;
  }
  std::string pgBody = versionCheckBody(pgServer);
  if (pgBody.empty()) return 1;

  WrkResult checks = runWrk(dir.path(), "version_checks", server.baseUrl() + "ver/cf", script("POST", body));
  WrkResult trivial = runWrk(dir.path(), "health", server.baseUrl() + "health", script("GET", ""));
  WrkResult pgChecks = runWrk(dir.path(), "version_checks_postgres", pgServer.baseUrl() + "ver/cf", script("POST", pgBody));
  if (!checks.ok || !trivial.ok || !pgChecks.ok) {
    std::fprintf(stderr, "wrk did not run\n");
    return 1;
  }
  if (checks.failures > 0 || trivial.failures > 0 || pgChecks.failures > 0) {
    std::fprintf(stderr, "failed requests: %ld version checks, %ld health, %ld on PostgreSQL\n", checks.failures,
                 trivial.failures, pgChecks.failures);
    return 1;
  }
  std::printf("BENCH server_version_checks %.0f per_s\n", checks.requestsPerSecond);
  std::printf("BENCH server_version_check_p99 %.3f ms\n", checks.p99Millis);
  std::printf("BENCH server_health %.0f per_s\n", trivial.requestsPerSecond);
  std::printf("BENCH server_vs_trivial %.3f ratio\n", checks.requestsPerSecond / trivial.requestsPerSecond);
  std::printf("BENCH server_version_checks_postgres %.0f per_s\n", pgChecks.requestsPerSecond);
  std::printf("BENCH server_postgres_vs_sqlite %.3f ratio\n", pgChecks.requestsPerSecond / checks.requestsPerSecond);
  double purge = budgetPurgeMillis(postgres);
  if (purge < 0) return 1;
  std::printf("BENCH server_budget_purge_ms_1m_rows %.3f ms\n", purge);
  double healthP99 = healthDuringIssueFlood(dir);
  if (healthP99 < 0) {
    std::fprintf(stderr, "the issue flood did not run\n");
    return 1;
  }
  std::printf("BENCH server_health_p99_during_issue_flood %.3f ms\n", healthP99);
  return 0;
}
