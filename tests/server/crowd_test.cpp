// The server under crowds: slots counted per address, per network and for the whole server, the
// slots kept for quiet networks, and the deadlines that free slots from clients that trickle.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <memory>
#include <vector>

#include "connection_gate.h"
#include "connection_watchdog.h"
#include "server/game_server.h"
#include "server/loopback_server.h"
#include "server/raw_client.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using namespace std::chrono_literals;
using velmora::testing::RawConnection;
using velmora::testing::rawStatus;
using velmora::testing::TempDir;

const std::string kHealth = "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

TEST(ConnectionGate, CountsPerAddressPerNetworkAndInAll) {
  ConnectionLimits limits;
  limits.total = 20;
  limits.perAddress = 3;
  limits.perPrefix = 5;
  limits.reserved = 0;
  ConnectionGate gate(limits);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(gate.admit("192.0.2.1", false), GateVerdict::admitted) << i;
  EXPECT_EQ(gate.admit("192.0.2.1", false), GateVerdict::perAddress);
  EXPECT_EQ(gate.admit("192.0.2.2", false), GateVerdict::admitted);
  EXPECT_EQ(gate.admit("192.0.2.3", false), GateVerdict::admitted);
  EXPECT_EQ(gate.admit("192.0.2.4", false), GateVerdict::perPrefix) << "the /24 holds 5";
  EXPECT_EQ(gate.admit("2001:db8::1", false), GateVerdict::admitted);
  for (int i = 0; i < 4; ++i) gate.admit("2001:db8::" + std::to_string(i + 2), false);
  EXPECT_EQ(gate.admit("2001:db8::ff:1", false), GateVerdict::perPrefix) << "the /64 holds 5";
  EXPECT_EQ(gate.admit("2001:db8:0:1::1", false), GateVerdict::admitted) << "another /64";
  gate.release("192.0.2.1", false);
  EXPECT_EQ(gate.admit("192.0.2.9", false), GateVerdict::admitted) << "a released slot is free again";
  EXPECT_EQ(gate.open(), 11u);
  // A trusted balancer speaks for many players: only the total holds it.
  for (int i = 0; i < 9; ++i) ASSERT_EQ(gate.admit("10.0.0.1", true), GateVerdict::admitted) << i;
  EXPECT_EQ(gate.admit("10.0.0.1", true), GateVerdict::full);
  EXPECT_EQ(gate.admit("198.51.100.1", false), GateVerdict::full);
}

TEST(ConnectionGate, TheLastSlotsGoOnlyToQuietNetworks) {
  ConnectionLimits limits;
  limits.total = 16;
  limits.perAddress = 100;
  limits.perPrefix = 100;
  limits.reserved = 6;
  limits.smallPrefix = 2;
  ConnectionGate gate(limits);
  // A crowd spread over many addresses of one network takes the unreserved slots...
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(gate.admit("192.0.2." + std::to_string(i), false), GateVerdict::admitted);
  // ... and no more, however many addresses it has.
  EXPECT_EQ(gate.admit("192.0.2.200", false), GateVerdict::reserved);
  // Quiet networks still get in, each up to its small share.
  for (int net = 0; net < 3; ++net) {
    std::string base = "198.51." + std::to_string(net) + ".";
    EXPECT_EQ(gate.admit(base + "1", false), GateVerdict::admitted) << net;
    EXPECT_EQ(gate.admit(base + "2", false), GateVerdict::admitted) << net;
    if (net < 2) {
      EXPECT_EQ(gate.admit(base + "3", false), GateVerdict::reserved) << net;
    }
  }
  EXPECT_EQ(gate.open(), 16u);
  EXPECT_EQ(gate.admit("203.0.113.1", false), GateVerdict::full);
  // Every slot given back leaves no count behind.
  for (int i = 0; i < 10; ++i) gate.release("192.0.2." + std::to_string(i), false);
  for (int net = 0; net < 3; ++net) {
    gate.release("198.51." + std::to_string(net) + ".1", false);
    gate.release("198.51." + std::to_string(net) + ".2", false);
  }
  EXPECT_EQ(gate.open(), 0u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(gate.admit("192.0.2.50", false), GateVerdict::admitted) << i;
}

// Many threads taking and giving back slots at once, released together: no address, network or
// the whole server ever holds more than its limit, and every count ends at zero.
TEST(ConnectionGate, HoldsItsLimitsUnderConcurrentAdmissions) {
  ConnectionLimits limits;
  limits.total = 40;  // below the three networks' 48, so that the total is pressed on too
  limits.perAddress = 4;
  limits.perPrefix = 16;
  limits.reserved = 0;
  ConnectionGate gate(limits);
  constexpr int kNets = 3, kAddresses = 7;
  std::atomic<int> byAddress[kNets][kAddresses] = {};
  std::atomic<int> byNet[kNets] = {};
  std::atomic<int> total{0};
  std::atomic<int> worstAddress{0}, worstNet{0}, worstTotal{0}, refused{0};
  auto raise = [](std::atomic<int>& worst, int now) {
    for (int seen = worst.load(); now > seen && !worst.compare_exchange_weak(seen, now);) {}
  };
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      // Each thread holds up to 8 slots at a time, so that together they press on every limit.
      for (int round = 0; round < 1000; ++round) {
        std::vector<std::pair<int, int>> held;
        for (int i = 0; i < 8; ++i) {
          int net = (t + round + i) % kNets, host = (t * 5 + round * 3 + i) % kAddresses;
          if (gate.admit("10.0." + std::to_string(net) + "." + std::to_string(host), false) !=
              GateVerdict::admitted) {
            refused.fetch_add(1);
            continue;
          }
          raise(worstAddress, byAddress[net][host].fetch_add(1) + 1);
          raise(worstNet, byNet[net].fetch_add(1) + 1);
          raise(worstTotal, total.fetch_add(1) + 1);
          held.emplace_back(net, host);
        }
        std::this_thread::yield();
        for (auto [net, host] : held) {
          byAddress[net][host].fetch_sub(1);
          byNet[net].fetch_sub(1);
          total.fetch_sub(1);
          gate.release("10.0." + std::to_string(net) + "." + std::to_string(host), false);
        }
      }
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  EXPECT_LE(worstAddress.load(), 4);
  EXPECT_LE(worstNet.load(), 16);
  EXPECT_LE(worstTotal.load(), 40);
  EXPECT_GT(refused.load(), 0) << "the threads never reached a limit";
  EXPECT_EQ(gate.open(), 0u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(gate.admit("10.0.0.0", false), GateVerdict::admitted) << "nothing left over";
}

TEST(ConnectionWatchdog, HeadersBodyAndRequestEachHaveTheirDeadline) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  WatchdogDeadlines d;
  d.request = 30s;
  d.headers = 2s;
  d.idle = 12s;
  d.minBodyBytesPerSecond = 100;
  d.bodyGrace = 1s;
  ConnectionWatchdog watchdog(d);
  std::vector<std::string> ended;
  watchdog.onExpired([&](const char* name) { ended.emplace_back(name); });
  int c = 0;
  auto t = ConnectionWatchdog::Clock::now();
  watchdog.opened(&c, pair[0], t);
  EXPECT_EQ(watchdog.expire(t + 1900ms), 0);
  watchdog.headersArrived(&c, 500, t + 1900ms);  // 500 bytes at 100 a second: 5 s and 1 s of grace
  EXPECT_EQ(watchdog.expire(t + 7800ms), 0);
  watchdog.bodyArrived(&c);
  EXPECT_EQ(watchdog.expire(t + 29s), 0) << "once the body is in, only the request deadline is left";
  watchdog.answered(&c, t + 29s);
  EXPECT_EQ(watchdog.expire(t + 40s), 0) << "waiting between requests";
  watchdog.requestBegan(&c, t + 40s);
  watchdog.headersArrived(&c, 500, t + 41s);
  EXPECT_EQ(watchdog.expire(t + 46s), 0);
  EXPECT_EQ(watchdog.expire(t + 47100ms), 1) << "the body came slower than 100 bytes a second";
  EXPECT_EQ(ended, std::vector<std::string>{"body_rate"});
  watchdog.closed(&c);

  const struct {
    const char* name;
    std::chrono::milliseconds at;
  } headerCases[] = {{"header_deadline", 2s}, {"idle_deadline", 12s}};
  for (const auto& hc : headerCases) {
    int pair2[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair2), 0);
    int k = 0;
    ended.clear();
    watchdog.opened(&k, pair2[0], t);
    if (std::string(hc.name) == "idle_deadline") watchdog.answered(&k, t);
    EXPECT_EQ(watchdog.expire(t + hc.at - 1ms), 0) << hc.name;
    EXPECT_EQ(watchdog.expire(t + hc.at), 1) << hc.name;
    EXPECT_EQ(ended, std::vector<std::string>{hc.name});
    watchdog.closed(&k);
    close(pair2[0]);
    close(pair2[1]);
  }
  close(pair[0]);
  close(pair[1]);
}

// A loopback TCP pair whose server side has `bytes` queued that the client has not read.
struct UnreadPair {
  int server = -1, client = -1;
  explicit UnreadPair(std::size_t bytes) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
    client = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    server = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    std::string chunk(bytes, 'a');
    for (std::size_t done = 0; done < bytes;) {
      ssize_t n = ::send(server, chunk.data() + done, bytes - done, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n <= 0) break;
      done += std::size_t(n);
    }
  }
  void readAll() {
    char buffer[65536];
    while (unsentBytes(server) > 0) {
      if (::recv(client, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) std::this_thread::sleep_for(1ms);
    }
  }
  ~UnreadPair() {
    ::close(server);
    ::close(client);
  }
};

TEST(ConnectionWatchdog, HoldsABackloggedConnectionUntilItDrainsOrItsDrainDeadline) {
  WatchdogDeadlines d;
  d.request = 30s;
  d.drain = 2s;
  d.unsentCap = 64 * 1024;
  ConnectionWatchdog watchdog(d);
  std::vector<std::pair<const void*, bool>> released;
  std::vector<std::string> ended;
  watchdog.onRelease([&](const void* c, bool drained) { released.emplace_back(c, drained); });
  watchdog.onExpired([&](const char* name) { ended.emplace_back(name); });
  auto t = ConnectionWatchdog::Clock::now();
  UnreadPair quiet(1000);
  int q = 0;
  watchdog.opened(&q, quiet.server, t);
  EXPECT_FALSE(watchdog.backlogged(&q)) << "1000 bytes are below the cap";
  watchdog.closed(&q);

  for (bool drains : {true, false}) {
    UnreadPair pair(400 * 1024);
    ASSERT_GT(unsentBytes(pair.server), d.unsentCap) << "the pair did not fill its send queue";
    int c = 0;
    released.clear();
    ended.clear();
    watchdog.opened(&c, pair.server, t);
    watchdog.headersArrived(&c, 0, t);
    ASSERT_TRUE(watchdog.backlogged(&c));
    ASSERT_TRUE(watchdog.hold(&c, t));
    EXPECT_EQ(watchdog.releaseDrained(), 0) << "nothing was read yet";
    if (drains) {
      pair.readAll();
      EXPECT_EQ(watchdog.releaseDrained(), 1);
      EXPECT_EQ(released, (std::vector<std::pair<const void*, bool>>{{&c, true}}));
      EXPECT_EQ(watchdog.expire(t + 2s), 0) << "a released connection has its request deadline only";
      EXPECT_FALSE(watchdog.wasShutDown(&c));
    } else {
      EXPECT_EQ(watchdog.expire(t + 1900ms), 0);
      EXPECT_EQ(watchdog.expire(t + 2s), 1);
      EXPECT_EQ(ended, std::vector<std::string>{"drain_deadline"});
      EXPECT_EQ(released, (std::vector<std::pair<const void*, bool>>{{&c, false}}));
      EXPECT_TRUE(watchdog.wasShutDown(&c));
      linger set{};
      socklen_t length = sizeof set;
      getsockopt(pair.server, SOL_SOCKET, SO_LINGER, &set, &length);
      EXPECT_TRUE(set.l_onoff == 1 && set.l_linger == 0) << "the close would leave an orphan";
    }
    watchdog.closed(&c);
  }

  // An answer the socket does not take ends the connection at the drain deadline too.
  UnreadPair full(64 * 1024);
  int a = 0;
  ended.clear();
  watchdog.opened(&a, full.server, t);
  watchdog.headersArrived(&a, 0, t);
  watchdog.answering(&a, t);
  EXPECT_EQ(watchdog.expire(t + 1900ms), 0);
  EXPECT_EQ(watchdog.expire(t + 2s), 1);
  EXPECT_EQ(ended, std::vector<std::string>{"drain_deadline"});
  watchdog.closed(&a);
}

class CrowdedServer : public velmora::testing::LoopbackServerTest {
 protected:
  // A connection from `source` that has sent part of a request and holds its slot.
  std::unique_ptr<RawConnection> holder(const char* source) {
    auto c = std::make_unique<RawConnection>(server->port(), source);
    c->send("POST /ver/cf HTTP/1.1\r\nHo");
    return c;
  }
  // Whether a new connection from `source` is served (not closed unanswered).
  bool served(const char* source) { return rawStatus(server->port(), kHealth, source) == 200; }
};

TEST_F(CrowdedServer, ANetworkCannotAddUpItsAddressesToTheWholeServer) {
  ServerConfig c = config();
  c.connectionsPerAddress = 3;
  c.connectionsPerPrefix = 5;
  start(c);
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (const char* source : {"127.0.0.2", "127.0.0.2", "127.0.0.2", "127.0.0.3", "127.0.0.3"}) {
    crowd.push_back(holder(source));
  }
  // The acceptor takes connections in order; a health answer shows every holder is counted.
  EXPECT_TRUE(served("127.0.1.1"));
  EXPECT_FALSE(served("127.0.0.4")) << "127.0.0.0/24 holds its five";
  EXPECT_TRUE(served("127.0.1.2")) << "another /24 is served";
  crowd.pop_back();
  // Each try's own connection holds the freed slot until the server has seen it close, so the
  // first try that is served is the answer (asking again at once could find it still held).
  bool freed = false;
  for (int i = 0; i < 1000 && !(freed = served("127.0.0.4")); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(freed) << "a slot given back is free for the network again";
}

TEST_F(CrowdedServer, TheLastSlotsAreKeptForQuietNetworks) {
  ServerConfig c = config();
  c.maxConnections = 20;
  c.reservedConnections = 8;
  start(c);
  std::vector<std::unique_ptr<RawConnection>> crowd;
  for (int i = 0; i < 12; ++i) crowd.push_back(holder(("127.0.0." + std::to_string(2 + i)).c_str()));
  EXPECT_FALSE(served("127.0.0.40")) << "the crowd's network has taken its share";
  EXPECT_TRUE(served("127.0.1.1")) << "a quiet network still gets a slot";
}

TEST_F(CrowdedServer, HeadersMustArriveWithinTheirDeadlineOnEveryRequest) {
  ServerConfig c = config();
  c.headerDeadlineSeconds = 1;
  c.requestDeadlineSeconds = 30;
  c.connectionTimeoutSeconds = 30;
  start(c);
  // One byte every 100 ms never lets the connection idle; the header deadline ends it anyway,
  // on a new connection and on a kept-alive one after its first answer.
  for (bool keptAlive : {false, true}) {
    RawConnection slow(server->port());
    if (keptAlive) {
      ASSERT_TRUE(slow.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
      ASSERT_NE(slow.readUntil("\r\n\r\nok\n", 5s).find("200 OK"), std::string::npos);
    }
    ASSERT_TRUE(slow.send("POST /ver/cf HTTP/1.1\r\n"));
    auto began = std::chrono::steady_clock::now();
    bool closed = false;
    for (int i = 0; i < 50 && !closed; ++i) {
      slow.send("X");
      closed = slow.closedWithin(100ms);
    }
    EXPECT_TRUE(closed) << (keptAlive ? "kept alive" : "new connection");
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s) << (keptAlive ? "kept alive" : "new connection");
  }
  EXPECT_TRUE(served("127.0.0.1"));
}

// The server's side of a loopback connection as the kernel shows it in /proc/net/tcp: its send
// queue (answers not yet taken by the peer), its receive queue (requests the server has not read)
// and its TCP state; nothing when the kernel holds no such socket.
struct KernelSocket {
  std::size_t sendQueue = 0;
  std::size_t receiveQueue = 0;
  int state = 0;  // 1: established
};

std::optional<KernelSocket> serverSocket(std::uint16_t serverPort, std::uint16_t clientPort) {
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    unsigned local = 0, remote = 0, state = 0;
    unsigned long tx = 0, rx = 0;
    if (std::sscanf(line.c_str(), " %*d: %*8x:%x %*8x:%x %x %lx:%lx", &local, &remote, &state, &tx, &rx) != 5) continue;
    if (local == serverPort && remote == clientPort) return KernelSocket{tx, rx, int(state)};
  }
  return std::nullopt;
}

// Pipelined requests for the metrics (about ten kilobytes of answer each), padded so that
// together they are more than the HTTP library's 16 KiB buffer takes at once.
std::string pipelinedMetrics(int count) {
  std::string one = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Padding: " + std::string(150, 'p') + "\r\n\r\n";
  std::string all;
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

class CrowdOfSlowReaders : public velmora::testing::LoopbackServerTest {
 protected:
  ServerConfig slowConfig() {
    ServerConfig c = config();
    c.drainDeadlineSeconds = 2;
    c.connectionTimeoutSeconds = 30;  // so that only the drain deadline ends the connection
    c.requestDeadlineSeconds = 30;
    return c;
  }
  // The largest send queue the server's side of `c` shows within `span` (0 when it never shows).
  std::size_t mostQueued(const RawConnection& c, std::chrono::milliseconds span) {
    std::size_t most = 0;
    for (auto end = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < end;) {
      if (auto s = serverSocket(server->port(), c.localPort())) most = std::max(most, s->sendQueue);
      std::this_thread::sleep_for(5ms);
    }
    return most;
  }
  // The server's side of `c` if it is still there after up to a second; none once it is gone.
  std::optional<KernelSocket> socketLeft(const RawConnection& c) {
    for (int i = 0; i < 100; ++i) {
      if (!serverSocket(server->port(), c.localPort())) return std::nullopt;
      std::this_thread::sleep_for(10ms);
    }
    return serverSocket(server->port(), c.localPort());
  }
};

// A client that pipelines 250 requests for the metrics and never reads: the server stops reading
// it once a cap's worth of answers waits in the kernel, goes on serving others, and resets it at
// the drain deadline, leaving no socket behind that holds the answers.
TEST_F(CrowdOfSlowReaders, ANonReaderIsNotReadFurtherAndIsResetAtTheDrainDeadline) {
  ServerConfig c = slowConfig();
  start(c);
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.isOpen());
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(slow.send(pipelinedMetrics(250)));
  std::size_t most = mostQueued(slow, 800ms);
  // Held at the cap: at most the answer that crossed it more (an answer is about 10 KB).
  EXPECT_GT(most, c.unsentAnswerCap / 2) << "the client did not fill the server's send queue";
  EXPECT_LE(most, c.unsentAnswerCap + 64 * 1024) << "the server went on answering a client that does not read";
  // Once the queues have stopped moving (on a busy machine the server may still be answering),
  // they stay as they are: nothing more is read or answered.
  auto before = serverSocket(server->port(), slow.localPort());
  for (int i = 0; i < 20 && before; ++i) {
    std::this_thread::sleep_for(100ms);
    auto now = serverSocket(server->port(), slow.localPort());
    bool still = now && now->sendQueue == before->sendQueue && now->receiveQueue == before->receiveQueue;
    before = now;
    if (still) break;
  }
  ASSERT_TRUE(before.has_value());
  EXPECT_GT(before->receiveQueue, 0u) << "the pipelined requests should wait, unread, in the server's socket";
  EXPECT_EQ(rawStatus(server->port(), kHealth, "127.0.0.2"), 200) << "others are served meanwhile";
  std::this_thread::sleep_for(300ms);
  auto later = serverSocket(server->port(), slow.localPort());
  ASSERT_TRUE(later.has_value()) << "closed before the drain deadline";
  EXPECT_EQ(later->receiveQueue, before->receiveQueue) << "the server read on";
  EXPECT_EQ(later->sendQueue, before->sendQueue) << "the server answered on";
  // The drain deadline (2 s from the hold) resets the connection.
  EXPECT_TRUE(slow.resetWithin(4s)) << "the connection was not reset";
  auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_GE(took, 1800ms) << "reset before its drain deadline";
  EXPECT_LT(took, 4s);
  // No orphan keeps the queued answers: the server's socket is gone.
  auto left = socketLeft(slow);
  EXPECT_FALSE(left) << "the server's socket stays, holding " << (left ? left->sendQueue : 0) << " bytes";
  EXPECT_EQ(rawStatus(server->port(), kHealth, "127.0.0.2"), 200);
}

// A held connection whose client starts reading is served on: every pipelined request answered.
TEST_F(CrowdOfSlowReaders, AHeldConnectionThatDrainsIsServedOn) {
  ServerConfig c = slowConfig();
  c.drainDeadlineSeconds = 20;
  start(c);
  RawConnection reader(server->port());
  ASSERT_TRUE(reader.isOpen());
  constexpr int kRequests = 120;
  ASSERT_TRUE(reader.send(pipelinedMetrics(kRequests)));
  std::size_t most = mostQueued(reader, 600ms);
  ASSERT_GT(most, c.unsentAnswerCap / 2) << "the connection was never held";
  auto held = serverSocket(server->port(), reader.localPort());
  ASSERT_TRUE(held.has_value());
  ASSERT_GT(held->receiveQueue, 0u) << "every request was read: nothing waited";
  // Read every answer; each ends with the metrics' last line, so count the status lines.
  std::string got;
  int answers = 0;
  for (auto end = std::chrono::steady_clock::now() + 8s; answers < kRequests && std::chrono::steady_clock::now() < end;) {
    std::string more = reader.readAll(100ms);
    got += more;
    answers = 0;
    for (std::size_t at = got.find("HTTP/1.1 200"); at != std::string::npos; at = got.find("HTTP/1.1 200", at + 1)) ++answers;
  }
  EXPECT_EQ(answers, kRequests) << "a connection that drained was not read on";
}

// With no cap, the kernel's send buffer alone bounds what one connection queues; the answer the
// socket does not take ends the connection at the drain deadline, reset.
TEST_F(CrowdOfSlowReaders, TheKernelSendBufferIsBoundedPerConnection) {
  ServerConfig c = slowConfig();
  c.unsentAnswerCap = 0;
  c.sendBufferBytes = 64 * 1024;
  start(c);
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.isOpen());
  auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(slow.send(pipelinedMetrics(250)));
  std::size_t most = mostQueued(slow, 800ms);
  EXPECT_GT(most, 16u * 1024) << "the client did not fill the server's send queue";
  // The system doubles the size asked for (its bookkeeping counts against it too), and may take
  // one more segment (64 KiB on loopback) past it.
  EXPECT_LE(most, 2 * c.sendBufferBytes + 64 * 1024) << "the send buffer grew beyond what was set";
  EXPECT_EQ(rawStatus(server->port(), kHealth, "127.0.0.2"), 200) << "others are served meanwhile";
  EXPECT_TRUE(slow.resetWithin(4s)) << "the connection was not reset";
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 1800ms) << "reset before its drain deadline";
  EXPECT_FALSE(socketLeft(slow)) << "the server's socket stays with its queued answers";
}

// Requests short enough that the server has read them all when it stops: closing its socket then
// would leave an orphan that keeps the queued answers for as long as the peer does not read; the
// reset drops them with the connection.
TEST_F(CrowdOfSlowReaders, AResetNonReaderLeavesNoOrphanHoldingItsAnswers) {
  ServerConfig c = slowConfig();
  start(c);
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.isOpen());
  std::string requests;
  for (int i = 0; i < 100; ++i) requests += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_LT(requests.size(), 8u * 1024) << "the HTTP library would not take them all at once";
  ASSERT_TRUE(slow.send(requests));
  std::size_t most = mostQueued(slow, 800ms);
  ASSERT_GT(most, c.unsentAnswerCap / 2) << "the client did not fill the server's send queue";
  auto held = serverSocket(server->port(), slow.localPort());
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->receiveQueue, 0u) << "the server should have read every request";
  EXPECT_TRUE(slow.resetWithin(4s)) << "the connection was not reset";
  auto left = socketLeft(slow);
  EXPECT_FALSE(left) << "the server's socket stays (state " << (left ? left->state : 0) << "), holding "
                     << (left ? left->sendQueue : 0) << " bytes";
}

// Answers below the cap, then silence: the HTTP library closes the idle connection with the
// answers still queued for a peer that has not read them for the drain deadline; that close is
// a reset too, so no orphan keeps them.
TEST_F(CrowdOfSlowReaders, AnIdleNonReaderClosedByTheLibraryIsReset) {
  ServerConfig c = slowConfig();
  c.drainDeadlineSeconds = 1;
  c.connectionTimeoutSeconds = 2;
  start(c);
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.isOpen());
  std::string requests;
  for (int i = 0; i < 10; ++i) requests += "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_TRUE(slow.send(requests));
  std::size_t most = mostQueued(slow, 500ms);
  ASSERT_GT(most, 0u) << "the client did not fill the server's send queue";
  ASSERT_LE(most, c.unsentAnswerCap / 2) << "held: this case is about connections below the cap";
  EXPECT_TRUE(slow.resetWithin(5s)) << "the connection was not reset";
  auto left = socketLeft(slow);
  EXPECT_FALSE(left) << "the server's socket stays (state " << (left ? left->state : 0) << "), holding "
                     << (left ? left->sendQueue : 0) << " bytes";
}

// The metrics listener's connections get the same bounded send buffer.
TEST_F(CrowdOfSlowReaders, TheMetricsListenersSendBufferIsBoundedToo) {
  ServerConfig c = slowConfig();
  c.sendBufferBytes = 64 * 1024;
  c.metricsAddress = "127.0.0.1";
  c.metricsPort = 0;
  start(c);
  RawConnection slow(server->metricsPort());
  ASSERT_TRUE(slow.isOpen());
  ASSERT_TRUE(slow.send(pipelinedMetrics(250)));
  std::size_t most = 0;
  for (auto end = std::chrono::steady_clock::now() + 800ms; std::chrono::steady_clock::now() < end;) {
    if (auto s = serverSocket(server->metricsPort(), slow.localPort())) most = std::max(most, s->sendQueue);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_GT(most, 16u * 1024) << "the client did not fill the server's send queue";
  EXPECT_LE(most, 2 * c.sendBufferBytes + 64 * 1024) << "the send buffer grew beyond what was set";
}

}  // namespace
