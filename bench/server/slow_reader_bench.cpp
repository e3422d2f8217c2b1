// One connection to an in-process game server (its default limits) that pipelines 250
// `GET /metrics` requests at once and never reads an answer: what the server's side of it holds
// at most, in the kernel (its send queue and its receive queue, as /proc/net/tcp shows them) and in
// the process (the HTTP library's 16 KiB connection buffer and the one answer it may hold unsent).
// Before the server bounded it, the kernel took about 3.8 MB for such a connection.
#include <benchmark/benchmark.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench_report.h"
#include "server/game_server.h"
#include "server/raw_client.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using velmora::testing::RawConnection;

constexpr int kRequests = 250;
constexpr std::size_t kLibraryBuffer = 16 * 1024;  // MHD_OPTION_CONNECTION_MEMORY_LIMIT

struct Queues {
  std::size_t send = 0, receive = 0;
};

// The server's side of the loopback connection from `clientPort`, as /proc/net/tcp shows it.
std::optional<Queues> serverQueues(std::uint16_t serverPort, std::uint16_t clientPort) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    unsigned local = 0, remote = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*d: %*8x:%x %*8x:%x %x %lx:%lx", &local, &remote, &state, &tx, &rx) != 5)
      continue;
    if (local == serverPort && remote == clientPort) return Queues{tx, rx};
  }
  return std::nullopt;
}

void SlowReaderKernelMemory(benchmark::State& state) {
  velmora::testing::TempDir dir;
  velmora::server::ServerConfig config;  // the default cap, drain deadline and send buffer
  config.port = 0;
  config.dataDir = dir.path() / "data";
  config.accessLog = "";
  config.threads = 2;
  velmora::server::GameServer server(config);
  std::string error;
  if (!velmora::bench::require(state, server.start(&error), "the server starts: " + error)) return;
  const std::string request = "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  std::size_t answerBytes = 0;
  {
    RawConnection probe(server.port());
    probe.send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    answerBytes = probe.readAll(5s).size();
  }
  if (!velmora::bench::require(state, answerBytes > 4096, "a metrics answer of some kilobytes")) return;
  double kilobytes = 0;
  for (auto _ : state) {
    RawConnection slow(server.port());
    std::string all;
    for (int i = 0; i < kRequests; ++i) all += request;
    bool sent = slow.send(all);  // the whole pipeline before any answer is read; none ever is
    std::size_t most = 0, mostSend = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(config.drainDeadlineSeconds) - 1s;
    while (std::chrono::steady_clock::now() < until) {
      if (auto q = serverQueues(server.port(), slow.localPort())) {
        most = std::max(most, q->send + q->receive);
        mostSend = std::max(mostSend, q->send);
      }
      std::this_thread::sleep_for(5ms);
    }
    int unread = 0;
    ioctl(slow.fd(), SIOCINQ, &unread);  // answers the client holds and never read
    if (!velmora::bench::require(state, sent, "the client sent its 250 requests at once")) return;
    if (!velmora::bench::require(state, std::size_t(unread) > 2 * answerBytes,
                                 "several answers came to the client without it reading (pipelined)"))
      return;
    if (!velmora::bench::require(state, mostSend > 0, "the server's send queue filled")) return;
    if (!velmora::bench::require(state, std::size_t(unread) + mostSend < kRequests * answerBytes,
                                 "the server stopped answering before the 250th request"))
      return;
    kilobytes = double(most + kLibraryBuffer + answerBytes) / 1024.0;
    std::fprintf(stderr,
                 "slow reader: server send queue %zu B at most, queues together %zu B, answer %zu B, "
                 "%d B unread at the client\n",
                 mostSend, most, answerBytes, unread);
  }
  state.counters["BENCH:server_slow_reader_kernel_kb:KB"] = kilobytes;
}

BENCHMARK(SlowReaderKernelMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

VELMORA_BENCH_MAIN()
