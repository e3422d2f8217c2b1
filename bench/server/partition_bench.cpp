// Two instances on one PostgreSQL database, one of them reaching it through a loopback proxy that
// partitions it from the database for 10 s in the middle of the run. Version checks go to both
// instances in turn from 8 clients throughout; the figure is their 99th percentile over the whole
// run, the failed ones' time to their error included: how long a player waits at worst while one
// instance cannot hear its store. Prints BENCH lines; not a Google Benchmark.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/game_server.h"
#include "server/postgres_instance.h"
#include "server/server_client.h"
#include "server/store_proxy.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kClients = 8;
constexpr auto kBefore = std::chrono::seconds(2);
constexpr auto kPartition = std::chrono::seconds(10);
constexpr auto kAfter = std::chrono::seconds(3);

velmora::server::ServerConfig instanceConfig(const velmora::testing::TempDir& dir, const std::string& store) {
  velmora::server::ServerConfig c;
  c.port = 0;
  c.store = store;
  c.secretFile = dir.path() / "secret";
  c.threads = 3;
  c.accessLog = "";
  c.signupsPerMinute = 0;
  return c;  // the store's bounds at their defaults
}

}  // namespace

int main() {
  velmora::testing::TempDir dir;
  velmora::testing::PostgresInstance postgres;
  std::string error, store;
  if (!postgres.start(&error) || (store = postgres.createDatabase("bench_partition", &error)).empty()) {
    std::fprintf(stderr, "PostgreSQL: %s\n", error.c_str());
    return 1;
  }
  velmora::testing::StoreProxy proxy(postgres.socketPath());
  if (!proxy.start(&error)) {
    std::fprintf(stderr, "proxy: %s\n", error.c_str());
    return 1;
  }
  velmora::server::GameServer cut(instanceConfig(dir, postgres.tcpUrl("bench_partition", proxy.port())));
  velmora::server::GameServer whole(instanceConfig(dir, store));
  if (!cut.start(&error) || !whole.start(&error)) {
    std::fprintf(stderr, "server: %s\n", error.c_str());
    return 1;
  }
  auto signup = velmora::testing::post(whole.baseUrl() + "entry/pre_entry", "ver_app=1.0.0&type=2");
  if (signup.errorCode() != 100000) {
    std::fprintf(stderr, "sign-up failed: %ld\n", signup.status);
    return 1;
  }
  const std::string body = "ldata=" + velmora::testing::ldataOf(signup) + "&ver_app=1.0.0&ver=0.0.0&size=l";
  const std::string urls[2] = {cut.baseUrl() + "ver/cf", whole.baseUrl() + "ver/cf"};

  std::mutex mutex;
  std::vector<double> millis;
  long served[2] = {0, 0}, failed[2] = {0, 0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int t = 0; t < kClients; ++t) {
    clients.emplace_back([&, t] {
      for (int i = t; !stop.load(); ++i) {
        int instance = i % 2;
        auto start = Clock::now();
        int code = velmora::testing::post(urls[instance], body).errorCode();
        double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard lock(mutex);
        millis.push_back(took);
        ++(code == 100000 ? served : failed)[instance];
      }
    });
  }
  std::this_thread::sleep_for(kBefore);
  proxy.partition();
  std::this_thread::sleep_for(kPartition);
  proxy.heal();
  std::this_thread::sleep_for(kAfter);
  stop.store(true);
  for (std::thread& c : clients) c.join();

  std::fprintf(stderr, "cut off instance: %ld served, %ld failed; other: %ld served, %ld failed\n", served[0],
               failed[0], served[1], failed[1]);
  // The figure measures a partition only if the partition reached the load, and the other
  // instance served throughout.
  if (failed[0] == 0 || failed[1] != 0 || served[0] == 0 || served[1] == 0 || millis.size() < 100) {
    std::fprintf(stderr, "the run did not measure a partition of one instance\n");
    return 1;
  }
  std::sort(millis.begin(), millis.end());
  std::fprintf(stderr, "version checks: %zu, median %.1f ms, slowest %.1f ms\n", millis.size(),
               millis[millis.size() / 2], millis.back());
  std::printf("BENCH server_version_check_p99_store_partition_ms %.1f ms\n",
              millis[millis.size() * 99 / 100]);
  return 0;
}
