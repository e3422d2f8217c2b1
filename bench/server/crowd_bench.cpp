// A hostile crowd against an in-process game server with its default limits: 20 loopback
// addresses (127.0.0.1 to 127.0.0.20) each opening 250 connections that send one header byte
// every 5 s, and opening a new one whenever the server closes one. Meanwhile a player from
// another network (127.0.1.1) asks for /health on a new connection every 20 ms. Prints the
// player's p99 latency and the server process's resident memory before, at the crowd's peak and
// after the crowd has left; fails when memory does not come back or the crowd did not fill what
// the limits let it. Not a Google Benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/game_server.h"
#include "server/raw_client.h"
#include "support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kAddresses = 20;
constexpr int kPerAddress = 250;
constexpr auto kByteEvery = 5s;
constexpr auto kCrowdFor = 14s;   // longer than the header deadline, so slots turn over
constexpr auto kPlayerFrom = 2s;  // the player starts once the crowd is in
constexpr auto kPlayerEvery = 20ms;
constexpr auto kPlayerGivesUp = 2s;  // a request that takes longer counts as this long
constexpr auto kSettle = 2s;         // after the crowd: the server gives memory back within a second

double residentMegabytes() {
  std::ifstream in("/proc/self/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int connectFrom(const std::string& source, std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  // The port is picked at connect time, per destination: 20 addresses share no port range.
  setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The crowd: kAddresses x kPerAddress slow connections, each replaced when the server ends it.
struct CrowdShape {
  const char* name;
  std::string (*source)(int address);  // the crowd's a-th address
  std::string start;                   // what each connection sends at once; then a byte every 5 s
  std::string player;                  // the player's address, on another network than the crowd
  unsigned mayHold;                    // the connections the default limits let this crowd hold
};

class Crowd {
 public:
  Crowd(std::uint16_t port, const CrowdShape& shape) : port_(port), shape_(shape) {}
  ~Crowd() {
    for (auto& [fd, c] : open_) ::close(fd);
  }

  void run(Clock::time_point until) {
    int epollFd = epoll_create1(EPOLL_CLOEXEC);
    std::vector<std::string> closedSources;
    for (int a = 0; a < kAddresses; ++a) {
      for (int i = 0; i < kPerAddress; ++i) closedSources.push_back(shape_.source(a));
    }
    epoll_event events[256];
    while (Clock::now() < until) {
      auto now = Clock::now();
      // Open (again) what the server closed: a hostile crowd keeps its connections up.
      for (const std::string& source : closedSources) {
        int fd = connectFrom(source, port_);
        if (fd < 0) continue;
        epoll_event e{EPOLLIN | EPOLLRDHUP, {}};
        e.data.fd = fd;
        epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &e);
        // Each connection starts a request and then trickles a header, a byte at a time.
        ::send(fd, shape_.start.data(), shape_.start.size(), MSG_NOSIGNAL);
        open_[fd] = {source, now + kByteEvery};
        ++opened_;
      }
      closedSources.clear();
      for (auto& [fd, c] : open_) {
        if (now < c.nextByte) continue;
        ::send(fd, "a", 1, MSG_NOSIGNAL);
        c.nextByte = now + kByteEvery;
      }
      int n = epoll_wait(epollFd, events, 256, 250);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        auto it = open_.find(fd);
        if (it == open_.end()) continue;
        closedSources.push_back(it->second.source);
        epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        open_.erase(it);
        ++endedByServer_;
      }
      peakHeld_ = std::max(peakHeld_, open_.size());
    }
    for (auto& [fd, c] : open_) ::close(fd);
    open_.clear();
    ::close(epollFd);
  }
  long opened() const { return opened_; }
  long endedByServer() const { return endedByServer_; }

 private:
  struct Slow {
    std::string source;
    Clock::time_point nextByte;
  };
  std::uint16_t port_;
  const CrowdShape& shape_;
  std::unordered_map<int, Slow> open_;
  std::size_t peakHeld_ = 0;
  long opened_ = 0;
  long endedByServer_ = 0;
};

// One /health on a new connection from the player's address; its time, or kPlayerGivesUp when it
// failed or took longer.
double healthMillis(std::uint16_t port, const std::string& from) {
  auto began = Clock::now();
  velmora::testing::RawConnection c(port, from.c_str());
  std::string answer;
  if (c.isOpen() && c.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"))
    answer = c.readUntil("\r\n\r\nok\n", kPlayerGivesUp);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
  bool ok = answer.find("200 OK") != std::string::npos;
  return ok ? ms : std::chrono::duration<double, std::milli>(kPlayerGivesUp).count();
}

double openConnections(std::uint16_t port) {
  velmora::testing::RawConnection c(port, "127.3.0.1");
  c.send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  std::string text = c.readAll(5s);
  std::size_t at = text.find("\nvelmora_open_connections ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + 26));
}

}  // namespace

struct PhaseResult {
  bool ok = false;
  double p99 = 0;
};

// Runs one crowd for kCrowdFor while the player measures; waits until the crowd has left.
PhaseResult runPhase(const velmora::server::GameServer& server, const CrowdShape& shape) {
  Crowd crowd(server.port(), shape);
  auto began = Clock::now();
  std::thread crowdThread([&] { crowd.run(began + kCrowdFor); });
  std::this_thread::sleep_for(kPlayerFrom);
  double heldByCrowd = openConnections(server.port()) - 1;  // less the scrape's own
  std::vector<double> times;
  while (Clock::now() < began + kCrowdFor - 500ms) {
    auto next = Clock::now() + kPlayerEvery;
    times.push_back(healthMillis(server.port(), shape.player));
    std::this_thread::sleep_until(next);
  }
  crowdThread.join();
  double open = -1;
  // Connections in the HTTP library end at the latest at their body-rate deadline (7 s here).
  for (int i = 0; i < 200 && (open = openConnections(server.port())) != 1; ++i)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(kSettle);
  std::sort(times.begin(), times.end());
  PhaseResult result;
  result.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  long failed = std::count_if(times.begin(), times.end(), [](double t) { return t >= 2000; });
  std::fprintf(
      stderr,
      "%s: %ld connections opened, %ld ended by the server, %.0f held after %lld s; player: %zu requests, "
      "median %.2f ms, p99 %.2f ms, %ld failed; open connections after: %.0f; resident memory %.1f MB\n",
      shape.name, crowd.opened(), crowd.endedByServer(), heldByCrowd,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kPlayerFrom).count()),
      times.size(), times[times.size() / 2], result.p99, failed, open, residentMegabytes());
  // What the figure stands on: the crowd held what the limits let it, and it has left again.
  result.ok = heldByCrowd >= shape.mayHold * 0.95 && open == 1;
  if (!result.ok)
    std::fprintf(stderr, "precondition failed: %s: the crowd did not fill its share, or did not leave\n",
                 shape.name);
  return result;
}

int main() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 2 * kAddresses * kPerAddress + 1000) {
    std::fprintf(stderr, "needs %d open files, may have %lu\n", 2 * kAddresses * kPerAddress + 1000,
                 static_cast<unsigned long>(files.rlim_cur));
    return 1;
  }
  velmora::testing::TempDir dir;
  velmora::server::ServerConfig config;  // the default limits and deadlines
  config.port = 0;
  config.dataDir = dir.path() / "data";
  config.accessLog = (dir.path() / "access.log").string();
  config.threads = std::max(2u, std::thread::hardware_concurrency() / 4);
  velmora::server::GameServer server(config);
  std::string error;
  if (!server.start(&error)) {
    std::fprintf(stderr, "server: %s\n", error.c_str());
    return 1;
  }
  // Warm up the paths the player takes, so that the first figure is not the process's first.
  for (int i = 0; i < 50; ++i) healthMillis(server.port(), "127.0.1.1");
  double before = residentMegabytes();

  const std::string slowHeader = "POST /ver/cf HTTP/1.1\r\nHost: x\r\nX-Slow: ";
  const CrowdShape shapes[] = {
      // One network: its /24 holds 1024 of the 4096 slots.
      {"one network", [](int a) { return "127.0.0." + std::to_string(a + 1); }, slowHeader, "127.0.1.1",
       1024},
      // 20 networks of one address each, 250 connections apiece (within the 256 per address):
      // together they reach the reserved slots, which then go only to quiet networks.
      {"20 networks", [](int a) { return "127.0." + std::to_string(a + 1) + ".1"; }, slowHeader, "127.1.0.1",
       4096 - 512},
      // Headers at once, then a body of 1000 bytes a byte at a time: these connections reach the
      // HTTP library and its per-connection buffers, until the body rate ends them.
      {"slow bodies", [](int a) { return "127.0.0." + std::to_string(a + 1); },
       "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\nldata=", "127.0.1.1", 1024},
  };
  PhaseResult results[3];
  for (int i = 0; i < 3; ++i) results[i] = runPhase(server, shapes[i]);
  double after = residentMegabytes();
  std::fprintf(stderr, "resident memory %.1f MB before the crowds, %.1f MB after\n", before, after);
  for (const PhaseResult& r : results) {
    if (!r.ok) return 1;
  }
  std::printf("BENCH server_health_p99_slow_crowd %.2f ms\n", results[0].p99);
  std::printf("BENCH server_health_p99_slow_crowd_spread %.2f ms\n", results[1].p99);
  std::printf("BENCH server_health_p99_slow_bodies %.2f ms\n", results[2].p99);
  std::printf("BENCH server_crowd_memory_left %.1f MB\n", after - before);
  if (after > before + 4) {
    std::fprintf(stderr, "memory did not come back after the crowd left\n");
    return 1;
  }
  return 0;
}
