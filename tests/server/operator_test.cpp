// What operators see and set: the client's address behind a trusted load balancer, and the
// metrics scraped from GET /metrics.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "server/game_server.h"
#include "server/loopback_server.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "support/temp_dir.h"
#include "trusted_proxies.h"

namespace {

using namespace velmora::server;
using namespace std::chrono_literals;
using velmora::testing::RawConnection;
using velmora::testing::rawStatus;
using velmora::testing::TempDir;

TEST(TrustedProxies, TheClientIsTheRightMostUntrustedHop) {
  TrustedProxies proxies;
  ASSERT_TRUE(proxies.add("10.0.0.0/8"));
  ASSERT_TRUE(proxies.add("2001:db8:ff::/48"));
  ASSERT_TRUE(proxies.add("192.0.2.7"));
  // An IPv4 prefix has at most 32 bits, and a host name is not an address: both are refused, so
  // the cases below run with just the three entries above.
  EXPECT_FALSE(proxies.add("10.0.0.0/40"));
  EXPECT_FALSE(proxies.add("balancer.internal"));
  // The expected client is in normal form, not copied from the header: "2001:DB8::5" comes back in
  // lower case, and a hop may stand in brackets. The edge rows follow from the prefixes:
  // 2001:db8:ff::/48 fixes the first three groups, so it ends at
  // 2001:db8:ff:ffff:ffff:ffff:ffff:ffff, and the next address is 2001:db8:100::, as ff + 1 is 100
  // in hex.
  const struct {
    const char* name;
    const char* peer;
    const char* forwardedFor;
    const char* client;
  } cases[] = {
      {"untrusted peer: the header is ignored", "198.51.100.9", "203.0.113.5", "198.51.100.9"},
      {"trusted peer, one hop", "10.1.2.3", "203.0.113.5", "203.0.113.5"},
      {"a client's own claim left of the real hop", "10.1.2.3", "1.2.3.4, 203.0.113.5", "203.0.113.5"},
      {"trusted hops skipped", "10.1.2.3", "203.0.113.5,10.9.9.9, 192.0.2.7", "203.0.113.5"},
      {"every hop trusted: the left-most", "10.1.2.3", "10.0.0.5, 10.0.0.6", "10.0.0.5"},
      {"garbage stops the walk at the nearest hop", "10.1.2.3", "203.0.113.5, evil, 10.0.0.6", "10.0.0.6"},
      {"garbage right away: the peer", "10.1.2.3", "unknown", "10.1.2.3"},
      {"empty header: the peer", "10.1.2.3", "", "10.1.2.3"},
      {"IPv6 hops", "2001:db8:ff::1", "2001:DB8::5, [2001:db8:ff::2]", "2001:db8::5"},
      {"IPv4-mapped peer", "::ffff:10.0.0.1", "203.0.113.5", "203.0.113.5"},
      {"a single trusted address", "192.0.2.7", "203.0.113.5", "203.0.113.5"},
      {"next to the single trusted address", "192.0.2.8", "203.0.113.5", "192.0.2.8"},
      {"the last address of the /8", "10.255.255.255", "203.0.113.5", "203.0.113.5"},
      {"just past the /8", "11.0.0.0", "203.0.113.5", "11.0.0.0"},
      {"just before the /8", "9.255.255.255", "203.0.113.5", "9.255.255.255"},
      {"the last address of the /48", "2001:db8:ff:ffff:ffff:ffff:ffff:ffff", "203.0.113.5", "203.0.113.5"},
      {"just past the /48", "2001:db8:100::", "203.0.113.5", "2001:db8:100::"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxies.clientAddress(c.peer, c.forwardedFor), c.client) << c.name;
}

// The fixture's config() hides the base's, which is not virtual. The cases derive from this class,
// so a plain config() in them gives the version with the log.
class OperatorServer : public velmora::testing::LoopbackServerTest {
 protected:
  // The base's configuration with an access log in the test's folder.
  ServerConfig config() const {
    // The qualified name matters: a plain config() here would call itself without end.
    ServerConfig c = LoopbackServerTest::config();
    c.accessLog = (dir.path() / "access.log").string();
    return c;
  }
  // Gives the whole file, or an empty string when it cannot be opened. The cases call it after
  // server->stop().
  std::string accessLog() const {
    std::ifstream in(dir.path() / "access.log");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A null forwardedFor leaves the header out, which is not the same as sending an empty one.
  // Content-Length is taken from the body, so the body can change without breaking the framing.
  static std::string signup(const char* forwardedFor) {
    std::string body = "ver_app=1.2.3&type=2";
    std::string xff = forwardedFor ? std::string("X-Forwarded-For: ") + forwardedFor + "\r\n" : std::string();
    return "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + xff +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
};

TEST_F(OperatorServer, BehindATrustedBalancerEachPlayerHasTheirOwnLimit) {
  ServerConfig c = config();
  c.trustedProxies = {"127.0.0.2/32"};
  c.signupsPerMinute = 1;
  c.signupBurst = 2;
  // With time standing still the counts are exact: a burst of 2 gives 200, 200, 429 however slowly
  // the test runs.
  c.limitClock = [] { return std::chrono::steady_clock::time_point{} + 1000s; };  // no refill
  start(c);
  // Through the balancer (127.0.0.2) each forwarded player has a burst of two.
  for (const char* player : {"203.0.113.5", "1.2.3.4, 203.0.113.6"}) {
    // If the balancer's own address were counted, the second player's first sign-up would already
    // be the fourth on one budget and get 429.
    EXPECT_EQ(rawStatus(server->port(), signup(player), "127.0.0.2"), 200) << player;
    EXPECT_EQ(rawStatus(server->port(), signup(player), "127.0.0.2"), 200) << player;
    EXPECT_EQ(rawStatus(server->port(), signup(player), "127.0.0.2"), 429) << player;
  }
  // A client that is not the balancer cannot pose as many players: its own address is counted.
  EXPECT_EQ(rawStatus(server->port(), signup("198.51.100.1"), "127.0.0.3"), 200);
  EXPECT_EQ(rawStatus(server->port(), signup("198.51.100.2"), "127.0.0.3"), 200);
  EXPECT_EQ(rawStatus(server->port(), signup("198.51.100.3"), "127.0.0.3"), 429);
  server->stop();
  std::string log = accessLog();
  // The pattern ties address, request and status together, and the leading space keeps the address
  // from matching the tail of a longer one. The second player is looked up with 429 as its third
  // sign-up was refused.
  EXPECT_NE(log.find(" 203.0.113.5 POST /entry/pre_entry 200 "), std::string::npos) << log;
  EXPECT_NE(log.find(" 203.0.113.6 POST /entry/pre_entry 429 "), std::string::npos) << log;
  EXPECT_NE(log.find(" 127.0.0.3 POST /entry/pre_entry 429 "), std::string::npos) << log;
  EXPECT_EQ(log.find("198.51.100"), std::string::npos) << "an untrusted peer's header is never believed\n"
                                                       << log;
  EXPECT_EQ(log.find("1.2.3.4"), std::string::npos) << log;
}

// Behind the balancer (the whole /30 from 127.0.0.0 is trusted, its last address included), an IPv6
// player is counted with the rest of its /64, on the sign-up limit (in the instance) and on the
// redeem budget (in the store): a subscriber cannot earn a new budget per address of its block.
TEST_F(OperatorServer, AnIPv6PlayerIsCountedWithItsSlash64) {
  ServerConfig c = config();
  c.trustedProxies = {"127.0.0.0/30"};
  c.signupsPerMinute = 1;
  c.signupBurst = 2;
  c.transferFailureBurst = 2;
  c.transferFailuresPerMinute = 1;
  c.limitClock = [] { return std::chrono::steady_clock::time_point{} + 1000s; };  // no refill
  start(c);
  // The store is new and holds no such code, so a guess is answered 404 while the budget for
  // failures lasts and 429 once it is spent.
  auto redeem = [](const char* forwardedFor) {
    std::string body = "code=2222222222&password=neko2024";
    return "POST /transfer/redeem HTTP/1.1\r\nHost: x\r\nConnection: close\r\nX-Forwarded-For: " +
           std::string(forwardedFor) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
  };
  const char* balancer = "127.0.0.3";  // the last address of the trusted /30
  // The rows share state and their order matters: each spends one sign-up and one guess. The first
  // three agree in their first 64 bits (2001:db8:1:2), so the first two use up both bursts of 2
  // and the third is refused twice. The last differs in the fourth group and starts afresh.
  const struct {
    const char* player;
    int signup, guess;
  } cases[] = {
      {"2001:db8:1:2::1", 200, 404},
      {"2001:db8:1:2::ffff", 200, 404},
      {"2001:db8:1:2:ffff:ffff:ffff:fffe", 429, 429},  // the same /64, its budgets spent
      {"2001:db8:1:3::1", 200, 404},                   // the next /64 has its own
  };
  for (const auto& p : cases) {
    EXPECT_EQ(rawStatus(server->port(), signup(p.player), balancer), p.signup) << p.player;
    EXPECT_EQ(rawStatus(server->port(), redeem(p.player), balancer), p.guess) << p.player;
  }
  // Just past the trusted /30 the header is not believed: the peer itself is counted.
  EXPECT_EQ(rawStatus(server->port(), signup("2001:db8:9::1"), "127.0.0.4"), 200);
  EXPECT_EQ(rawStatus(server->port(), signup("2001:db8:9::2"), "127.0.0.4"), 200);
  EXPECT_EQ(rawStatus(server->port(), signup("2001:db8:a::1"), "127.0.0.4"), 429);
}

// The value of one series in a scrape ("velmora_requests_total{endpoint=\"health\",code=\"200\"}"),
// 0 when it is absent.
double seriesValue(const std::string& scrape, const std::string& series) {
  std::istringstream in(scrape);
  for (std::string line; std::getline(in, line);) {
    // The space after the name is part of the comparison, so a series whose name merely begins
    // with the wanted text does not match. The labels must be given just as the server writes
    // them.
    if (line.compare(0, series.size() + 1, series + " ") == 0)
      return std::stod(line.substr(series.size() + 1));
  }
  // Zero for an absent series lets a difference between two scrapes work for a counter that had
  // not appeared in the first.
  return 0;
}

// Returns the raw answer, status line and headers included, so a case can check those in the same
// string. "Connection: close" makes the server end the stream, which is what readAll waits for,
// within 5 s.
std::string scrape(std::uint16_t port) {
  RawConnection c(port);
  c.send("GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  return c.readAll(5s);
}

// Scrapes once, sends a known set of requests, scrapes again and compares. Differences hold
// whatever the counters showed at the first scrape.
TEST_F(OperatorServer, MetricsCountRequestsRefusalsAndConnections) {
  ServerConfig c = config();
  c.signupsPerMinute = 1;
  c.signupBurst = 1;
  c.limitClock = [] { return std::chrono::steady_clock::time_point{} + 1000s; };
  start(c);
  std::string before = scrape(server->port());
  ASSERT_NE(before.find("200 OK"), std::string::npos) << before;
  EXPECT_NE(before.find("Content-Type: text/plain; version=0.0.4"), std::string::npos) << before;
  EXPECT_NE(before.find("# TYPE velmora_request_duration_seconds histogram"), std::string::npos);
  const std::string health = "velmora_requests_total{endpoint=\"health\",code=\"200\"}";
  const std::string refused = "velmora_limit_refusals_total{limit=\"signups\"}";
  const std::string framing = "velmora_limit_refusals_total{limit=\"framing\"}";
  const std::string healthCount = "velmora_request_duration_seconds_count{endpoint=\"health\"}";
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(rawStatus(server->port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 200);
  }
  EXPECT_EQ(rawStatus(server->port(), signup(nullptr)), 200);
  EXPECT_EQ(rawStatus(server->port(), signup(nullptr)), 429);
  // Two framing refusals: the space before the colon in "Host :" gets 400, and the one after
  // "chunked" gets 501.
  EXPECT_EQ(rawStatus(server->port(), "GET /health HTTP/1.1\r\nHost : x\r\n\r\n"), 400);
  EXPECT_EQ(
      rawStatus(server->port(), "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked \r\n\r\n"),
      501);
  EXPECT_EQ(rawStatus(server->port(), "GET /nowhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 404);
  // This connection must stay open until the last scrape, as the check for two open connections
  // counts it. Waiting for the full "ok" body makes sure the request was answered before the
  // scrape.
  RawConnection open(server->port());
  open.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
  ASSERT_NE(open.readUntil("\r\n\r\nok\n", 5s).find("200"), std::string::npos);
  // A connection closed just before is counted out when the server has seen its end: scrape until
  // the count settles (bounded), then check every series of that one scrape.
  std::string after = scrape(server->port());
  // A scrape sees its own connection too, so the settled value is 2. The pauses add up to 2 s at
  // most (100 times 20 ms).
  for (int i = 0; i < 100 && seriesValue(after, "velmora_open_connections") != 2; ++i) {
    std::this_thread::sleep_for(20ms);
    after = scrape(server->port());
  }
  // Three closed health requests and the one on the kept-alive connection make 4.
  EXPECT_EQ(seriesValue(after, health) - seriesValue(before, health), 4);
  // This series has no code label, so a count of 4 also shows that the malformed "Host :" request
  // to /health is not timed under that endpoint.
  EXPECT_EQ(seriesValue(after, healthCount) - seriesValue(before, healthCount), 4);
  EXPECT_EQ(seriesValue(after, "velmora_requests_total{endpoint=\"signup\",code=\"429\"}"), 1);
  EXPECT_EQ(seriesValue(after, refused) - seriesValue(before, refused), 1);
  EXPECT_EQ(seriesValue(after, framing) - seriesValue(before, framing), 2);
  EXPECT_EQ(seriesValue(after, "velmora_requests_total{endpoint=\"other\",code=\"501\"}"), 1);
  EXPECT_EQ(seriesValue(after, "velmora_requests_total{endpoint=\"other\",code=\"404\"}"), 1) << after;
  EXPECT_EQ(seriesValue(after, "velmora_requests_total{endpoint=\"metrics\",code=\"404\"}"), 0)
      << "an unknown path is not the metrics endpoint";
  // The kept-alive connection and the scrape's own.
  EXPECT_EQ(seriesValue(after, "velmora_open_connections"), 2) << after;
  // seriesValue gives 0 for a missing series as well. Searching the text shows that these lines
  // are written even while their value is zero.
  EXPECT_NE(after.find("velmora_password_hash_queue 0"), std::string::npos);
  EXPECT_NE(after.find("velmora_store_errors_total 0"), std::string::npos);
  EXPECT_NE(after.find("velmora_store_retries_total 0"), std::string::npos);
}

TEST_F(OperatorServer, MetricsMoveToTheirOwnAddressWhenOneIsGiven) {
  ServerConfig c = config();
  c.metricsAddress = "127.0.0.1";
  // Port 0 lets the system choose a free port, which is then read back through metricsPort().
  c.metricsPort = 0;
  start(c);
  ASSERT_NE(server->metricsPort(), 0);
  ASSERT_NE(server->metricsPort(), server->port());
  EXPECT_EQ(rawStatus(server->port(), "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 404);
  EXPECT_EQ(rawStatus(server->port(), "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"), 200);
  std::string scraped = scrape(server->metricsPort());
  EXPECT_NE(scraped.find("200 OK"), std::string::npos) << scraped;
  // The health request went to the main port, so the metrics port reports on the same server's
  // traffic.
  EXPECT_EQ(seriesValue(scraped, "velmora_requests_total{endpoint=\"health\",code=\"200\"}"), 1) << scraped;
  // The path is known here though not served on the main port, so its 404 is counted under
  // "metrics", while an unknown path such as /nowhere goes under "other".
  EXPECT_EQ(seriesValue(scraped, "velmora_requests_total{endpoint=\"metrics\",code=\"404\"}"), 1) << scraped;
  EXPECT_EQ(rawStatus(server->metricsPort(),
                      "POST /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 0\r\n\r\n"),
            405);
}

TEST_F(OperatorServer, ListensOnIPv6Loopback) {
  ServerConfig c = config();
  c.listenAddress = "::1";
  start(c);
  // rfind from position 0 can only match at the very start, so this asks whether the URL begins
  // so. The brackets keep the address's colons apart from the port's. The log, checked below, has
  // the address without them.
  EXPECT_EQ(server->baseUrl().rfind("http://[::1]:", 0), 0u) << server->baseUrl();
  EXPECT_EQ(velmora::testing::get(server->baseUrl() + "health").status, 200);
  server->stop();
  EXPECT_NE(accessLog().find(" ::1 GET /health 200 "), std::string::npos) << accessLog();
}

}  // namespace
