// The server under clients that break the rules: framing that two parsers could read two ways,
// connections that trickle bytes, floods of sign-ups, and the files it starts from.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "connection_watchdog.h"
#include "rate_limiter.h"
#include "request_framing.h"
#include "secret.h"
#include "server/game_server.h"
#include "server/loopback_server.h"
#include "server/raw_client.h"
#include "server/server_client.h"
#include "support/temp_dir.h"

namespace {

using namespace velmora::server;
using namespace std::chrono_literals;
using velmora::testing::RawConnection;
using velmora::testing::rawStatus;
using velmora::testing::TempDir;

// The body is 13 + 1 + 6 = 20 bytes, the number in Content-Length, so the two must be changed
// together. "Connection: close" has the server end the connection after its answer.
const std::string kSignup =
    "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nUUID: \r\nPASSWORD: 0\r\nConnection: close\r\n"
    "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 20\r\n\r\nver_app=1.2.3&type=2";

// Asks for the connection to be closed, unlike the kept-alive health requests that some tests
// below spell out for themselves.
std::string health() { return "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"; }

TEST(RequestFraming, RefusesWhatCouldBeReadTwoWays) {
  struct Case {
    const char* name;
    const char* version;
    const char* target;
    // Names may repeat and differ in case, so a row can hold both "Content-Length" and
    // "content-length".
    HeaderList headers;
    bool refused;
  };
  // Several refused rows have an accepted neighbour: %2F passes in the query but not in the path,
  // and a missing Host passes for HTTP/1.0 but not for 1.1. With lengths 3 and 30, one parser
  // would end the body after 3 bytes while another took 27 more.
  const Case cases[] = {
      {"plain", "HTTP/1.1", "/ver/cf", {{"Host", "x"}, {"Content-Length", "3"}}, false},
      {"HTTP/1.0 needs no Host", "HTTP/1.0", "/ver/cf", {{"Content-Length", "3"}}, false},
      {"chunked alone", "HTTP/1.1", "/ver/cf", {{"Host", "x"}, {"Transfer-Encoding", "chunked"}}, false},
      {"escaped slash in the query only", "HTTP/1.1", "/ver/cf?a=%2F", {{"Host", "x"}}, false},
      {"two lengths", "HTTP/1.1", "/ver/cf", {{"Host", "x"}, {"Content-Length", "3"}, {"content-length", "30"}}, true},
      {"length and chunked", "HTTP/1.1", "/ver/cf",
       {{"Host", "x"}, {"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}}, true},
      {"HTTP/1.1 without Host", "HTTP/1.1", "/ver/cf", {{"Content-Length", "3"}}, true},
      {"two Hosts", "HTTP/1.1", "/ver/cf", {{"Host", "x"}, {"host", "y"}}, true},
      {"escaped slash", "HTTP/1.1", "/ver%2Fcf", {{"Host", "x"}}, true},
      {"escaped slash, lower case", "HTTP/1.1", "/entry%2fregist", {{"Host", "x"}}, true},
  };
  for (const Case& c : cases) {
    // framingFault returns an empty text when it finds nothing wrong, so "not empty" is what is
    // compared with the row's flag.
    EXPECT_EQ(!framingFault(c.version, c.target, c.headers).empty(), c.refused) << c.name;
  }
}

// screenHeaderBlock gets the raw bytes up to the blank line, where folded lines, bare line ends
// and blanks before a colon can still be seen. framingFault above works on headers that are
// already split into names and values.
TEST(RequestFraming, HeaderBlocksAreScreenedAsTheyArrived) {
  const struct {
    const char* name;
    // The block holds the request line and headers, with no body after the blank line.
    std::string block;
    int status;  // 0: may be parsed
  } cases[] = {
      {"plain", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\n\r\n", 0},
      {"chunked", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: Chunked\r\n\r\n", 0},
      {"chunked with a blank after",
       "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked \r\n\r\n", 501},
      {"chunked with a tab after", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\t\r\n\r\n",
       501},
      {"length of 16 digits", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 0000000000000000\r\n\r\n",
       400},
      {"blank after a header's value", "GET /health HTTP/1.1\r\nHost: x \r\n\r\n", 0},
      {"space before the colon", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length : 7\r\n\r\n", 400},
      {"tab before the colon", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length\t: 7\r\n\r\n", 400},
      {"folded length", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n 7\r\n\r\n", 400},
      {"folded other header", "GET /health HTTP/1.1\r\nHost: x\r\nX-A: a\r\n\tb\r\n\r\n", 400},
      {"header without a colon", "GET /health HTTP/1.1\r\nHost: x\r\nX-A\r\n\r\n", 400},
      {"length -1", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", 400},
      {"length +7", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: +7\r\n\r\n", 400},
      {"length 0x7", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 0x7\r\n\r\n", 400},
      {"length 7,7", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 7,7\r\n\r\n", 400},
      {"length with a blank after", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 7 \r\n\r\n", 400},
      {"empty length", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length:\r\n\r\n", 400},
      {"two lengths", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\nContent-Length: 8\r\n\r\n",
       400},
      {"length and coding",
       "POST /ver/cf HTTP/1.1\r\nHost: x\r\nContent-Length: 7\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"two codings",
       "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n",
       400},
      {"gzip, chunked", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
      {"identity", "POST /ver/cf HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n", 501},
      {"bare LF", "GET /health HTTP/1.1\nHost: x\n\n", 400},
      {"bare CR inside a line", "GET /health HTTP/1.1\r\nHost: x\ry\r\n\r\n", 400},
      {"long method", std::string(kMaxMethodLength + 1, 'G') + " /health HTTP/1.1\r\nHost: x\r\n\r\n", 400},
      {"method of the longest length",
       std::string(kMaxMethodLength, 'G') + " /health HTTP/1.1\r\nHost: x\r\n\r\n", 0},
  };
  // Malformed lines and lengths give 400, while a transfer coding other than plain "chunked" gives
  // 501. Case does not matter there, but a trailing blank does: "Chunked" passes and "chunked " is
  // refused. A blank after Host's value passes, yet the same blank after a length is a 400.
  for (const auto& c : cases) EXPECT_EQ(screenHeaderBlock(c.block).status, c.status) << c.name;
}

TEST(RateLimiter, BurstThenOnePerIntervalPerKey) {
  RateLimiter limiter(60, 3);  // one a second after a burst of three
  // The times are made up and passed to allow(), so the test covers an hour without sleeping.
  auto t0 = RateLimiter::Clock::time_point{} + 1000s;
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", t0)) << i;
  EXPECT_FALSE(limiter.allow("a", t0));
  EXPECT_TRUE(limiter.allow("b", t0)) << "another address has its own bucket";
  // The burst was spent at t0, and at one a second 900 ms earns only 0.9 of a request. This
  // refusal must not cost anything or restart the wait, or the call at 1000 ms would fail too.
  EXPECT_FALSE(limiter.allow("a", t0 + 900ms));
  EXPECT_TRUE(limiter.allow("a", t0 + 1000ms));
  // The one request earned in that second has just been used by the line above.
  EXPECT_FALSE(limiter.allow("a", t0 + 1000ms));
  // A long pause refills the burst, no more.
  auto later = t0 + 3600s;
  // An hour at one a second would earn 3600 requests, but the bucket is capped at the burst of 3.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.allow("a", later)) << i;
  EXPECT_FALSE(limiter.allow("a", later));
}

TEST(RateLimiter, ZeroRateMeansNoLimit) {
  RateLimiter limiter(0, 1);
  // With a burst of 1 and the time standing still, any real limit would refuse the second call.
  // ASSERT stops at the first refusal instead of reporting up to a thousand.
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(limiter.allow("a", RateLimiter::Clock::time_point{}));
}

TEST(ConnectionWatchdog, ShutsDownOnlyRequestsPastTheDeadline) {
  // In each pair, end 0 is the one the watchdog is given and end 1 plays the client.
  int pair[2][2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair[0]), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair[1]), 0);
  ConnectionWatchdog watchdog(10s);
  // Only the addresses of these two variables matter: they are the keys by which the watchdog
  // tells the connections apart.
  int slow = 0, fresh = 0;
  auto now = ConnectionWatchdog::Clock::now();
  watchdog.opened(&slow, pair[0][0], now);
  watchdog.opened(&fresh, pair[1][0], now);
  // expire() returns how many connections it shut down. Both requests are 5 s old here, within the
  // 10 s allowed.
  EXPECT_EQ(watchdog.expire(now + 5s), 0);
  watchdog.answered(&fresh, now + 5s);  // a new request starts on the kept-alive connection
  // The slow request is now 11 s old and past the deadline. The fresh one counts from answered()
  // at 5 s, so it is only 6 s old and survives.
  EXPECT_EQ(watchdog.expire(now + 11s), 1);
  char byte;
  // A result of 0 means the other side has ended the stream. MSG_DONTWAIT makes recv fail at once
  // if the connection is still open, where a blocking call would hang the test.
  EXPECT_EQ(recv(pair[0][1], &byte, 1, MSG_DONTWAIT), 0) << "the slow request's peer sees the close";
  EXPECT_EQ(watchdog.expire(now + 12s), 0) << "a connection is shut down once";
  watchdog.closed(&slow);
  // Without this the fresh connection would still be tracked and would be counted by the expire()
  // an hour later.
  watchdog.closed(&fresh);
  EXPECT_EQ(watchdog.expire(now + 3600s), 0);
  for (auto& p : pair) {
    // The test owns all four descriptors, including the one that expire() shut down. They are
    // closed only after the watchdog has been told to forget both connections.
    close(p[0]);
    close(p[1]);
  }
}

// A refused framing shape: the bytes sent (followed by a request that must never be answered) and
// the status of the one answer.
struct FramingCase {
  const char* name;
  std::string request;
  int status;
};

// A complete request of its own, so if the server went on reading after a refusal, a second answer
// would show up behind the first.
const std::string kSmuggled = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
// Stops after the Host line without the blank line that ends the headers, so each case adds its
// own headers and the end.
const char* const kPost = "POST /ver/cf HTTP/1.1\r\nHost: x\r\n";

// The shapes refused on a connection's first request and on a kept-alive connection's later ones.
std::vector<FramingCase> refusedOnEveryRequest() {
  // The copy is needed because two C strings cannot be joined with +.
  const std::string post = kPost;
  return {
      {"space before the colon", post + "Content-Length : 34\r\n\r\n" + kSmuggled, 400},
      {"tab before the colon", post + "Content-Length\t: 34\r\n\r\n" + kSmuggled, 400},
      {"folded length", post + "Content-Length:\r\n 34\r\n\r\n" + kSmuggled, 400},
      {"folded other header", post + "X-A: a\r\n b\r\nContent-Length: 7\r\n\r\nldata=x" + kSmuggled, 400},
      {"two differing lengths", post + "Content-Length: 7\r\nContent-Length: 41\r\n\r\nldata=x" + kSmuggled,
       400},
      {"gzip, chunked",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n7\r\nldata=x\r\n0\r\n\r\n" + kSmuggled, 501},
      {"identity", post + "Transfer-Encoding: identity\r\n\r\nldata=x" + kSmuggled, 501},
      {"chunked with a blank after",
       post + "Transfer-Encoding: chunked \r\n\r\n7\r\nldata=x\r\n0\r\n\r\n" + kSmuggled, 501},
      {"chunked with a tab after",
       post + "Transfer-Encoding: chunked\t\r\n\r\n7\r\nldata=x\r\n0\r\n\r\n" + kSmuggled, 501},
      {"bare LF", "POST /ver/cf HTTP/1.1\nHost: x\nContent-Length: 7\n\nldata=x" + kSmuggled, 400},
      {"bare CR inside a value", post + "X-A: a\rb\r\nContent-Length: 7\r\n\r\nldata=x" + kSmuggled, 400},
      {"length of 16 digits", post + "Content-Length: 0000000000000007\r\n\r\nldata=x" + kSmuggled, 400},
      {"POST /health", "POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n" + kSmuggled, 405},
  };
}

// Adds nothing to its base, which supplies config(), start(), server and dir; it only gives these
// tests their suite name.
class HardenedServer : public velmora::testing::LoopbackServerTest {};

TEST_F(HardenedServer, AmbiguousFramingIsAnswered400) {
  start(config());
  // GET on /ver/cf is answered 405 when it is well framed; framing faults are answered 400 first.
  const struct {
    const char* name;
    // In the "length and chunked" row, 12 bytes reach just past the first chunk (3 + 7 + 2), while
    // the chunked body runs on for the 5 bytes of its last chunk. A reader going by the length
    // would take those 5 for the start of the next request.
    std::string request;
    int status;
  } cases[] = {
      {"well formed", "GET /ver/cf HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 7\r\n\r\nldata=x", 405},
      {"two lengths",
       "GET /ver/cf HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 7\r\nContent-Length: 7\r\n\r\n"
       "ldata=x",
       400},
      {"length and chunked",
       "GET /ver/cf HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 12\r\n"
       "Transfer-Encoding: chunked\r\n\r\n7\r\nldata=x\r\n0\r\n\r\n",
       400},
      {"no Host", "GET /ver/cf HTTP/1.1\r\nConnection: close\r\nContent-Length: 7\r\n\r\nldata=x", 400},
      {"escaped slash", "GET /ver%2Fcf HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 400},
      {"health", "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
  };
  for (const auto& c : cases) {
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send(c.request)) << c.name;
    std::string answer = connection.readAll(5s);
    // "HTTP/1.1 400" is 12 characters: 9 up to the status and 3 digits. The check must come first,
    // as substr(9, 3) throws on an answer shorter than 9.
    ASSERT_GE(answer.size(), 12u) << c.name;
    EXPECT_EQ(answer.substr(9, 3), std::to_string(c.status)) << c.name << "\n" << answer;
  }
}

// One answer, whole: a status line, headers with a Content-Length, exactly that many bytes of
// body, and then nothing. Returns the status, or 0 with *why.
int wellFormedStatus(const std::string& answer, std::string* why) {
  std::size_t headEnd = answer.find("\r\n\r\n");
  if (answer.compare(0, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos) {
    *why = "no status line and header block";
    return 0;
  }
  // Adding 2 keeps the CRLF of the last header line, and cutting here keeps the search below out
  // of the body.
  std::string head = answer.substr(0, headEnd + 2);
  std::size_t at = head.find("\r\nContent-Length: ");
  if (at == std::string::npos) {
    *why = "no Content-Length";
    return 0;
  }
  // The text searched for is 18 characters long, its leading CRLF included, so the digits start
  // there; stoul stops at the CR after them.
  std::size_t length = std::stoul(head.substr(at + 18));
  // The 4 is the blank line's CRLFCRLF. For a body of "ok\n" the answer must end 7 bytes after
  // headEnd, so a second answer behind it makes the size wrong and the result 0.
  if (answer.size() != headEnd + 4 + length) {
    *why = "the body is not Content-Length bytes long, or more follows it";
    return 0;
  }
  // The status starts after the 9 characters of "HTTP/1.1 ", and atoi stops at the blank that
  // follows it.
  return std::atoi(answer.c_str() + 9);
}

TEST_F(HardenedServer, RefusedFramingGetsOneWellFormedAnswerAndTheConnectionEnds) {
  start(config());
  // Every shape is followed by a second request that must never be answered.
  std::vector<FramingCase> cases = refusedOnEveryRequest();
  const std::string post = kPost;
  // These shapes are added for a connection's first request only; the kept-alive test below runs
  // the shared list with a shorter overlong method.
  cases.insert(cases.end(),
               {
                   {"length -1", post + "Content-Length: -1\r\n\r\nldata=x" + kSmuggled, 400},
                   {"length +7", post + "Content-Length: +7\r\n\r\nldata=x" + kSmuggled, 400},
                   {"length 0x7", post + "Content-Length: 0x7\r\n\r\nldata=x" + kSmuggled, 400},
                   {"length 7,7", post + "Content-Length: 7,7\r\n\r\nldata=x" + kSmuggled, 400},
                   {"method of 5000 characters",
                    std::string(5000, 'A') + " /health HTTP/1.1\r\nHost: x\r\n\r\n" + kSmuggled, 400},
                   {"DELETE /health", "DELETE /health HTTP/1.1\r\nHost: x\r\n\r\n" + kSmuggled, 405},
               });
  for (const auto& c : cases) {
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send(c.request)) << c.name;
    std::string answer = connection.readAll(5s);
    std::string why;
    EXPECT_EQ(wellFormedStatus(answer, &why), c.status) << c.name << ": " << why << "\n" << answer;
    // An answer can be complete while the socket stays open, so the close is checked separately.
    EXPECT_TRUE(connection.closedWithin(100ms)) << c.name << ": the connection stays open";
    if (c.status == 405) {
      // A 405 must name the methods that are allowed. The line ends on both sides make this match
      // the whole header line, so a longer list would fail.
      EXPECT_NE(answer.find("\r\nAllow: GET, HEAD\r\n"), std::string::npos) << c.name;
    }
  }
}

// The same shapes as the second request of a kept-alive connection, which the HTTP library
// reads itself: still one refusal after the first answer, and the end.
TEST_F(HardenedServer, RefusedFramingOnAKeptAliveConnectionEndsIt) {
  start(config());
  // There is no "Connection: close" here, so the connection is still open for the refused request
  // that follows.
  const std::string first = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  std::vector<FramingCase> cases = refusedOnEveryRequest();
  cases.push_back(
      {"method of 100 characters", std::string(100, 'A') + " /health HTTP/1.1\r\nHost: x\r\n\r\n" + kSmuggled, 400});
  for (const auto& c : cases) {
    RawConnection connection(server->port());
    ASSERT_TRUE(connection.send(first)) << c.name;
    // Reading stops at the end of the health body, since waiting for a close would use up the
    // whole time limit on a kept-alive connection.
    std::string answers = connection.readUntil("\r\n\r\nok\n", 5s);
    std::string why;
    // ASSERT, because the next answer can be judged alone only if the first was read exactly to
    // its end.
    ASSERT_EQ(wellFormedStatus(answers, &why), 200) << c.name << ": " << why;
    ASSERT_TRUE(connection.send(c.request)) << c.name;
    std::string answer = connection.readAll(5s);
    EXPECT_EQ(wellFormedStatus(answer, &why), c.status) << c.name << ": " << why << "\n" << answer;
    EXPECT_TRUE(connection.closedWithin(100ms)) << c.name << ": the connection stays open";
  }
}

// What clients send on a kept-alive connection stays welcome there: an empty header's value with
// or without the blank before it (libcurl sends "UUID:"), any number of requests in a row.
TEST_F(HardenedServer, AKeptAliveConnectionTakesPlainRequestsOneAfterAnother) {
  start(config());
  const std::string body = "ver_app=1&type=2";
  // Holds the last header, the blank line and the body together, so a request using it must end in
  // a complete header line.
  const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  const std::string requests[] = {
      "GET /health HTTP/1.1\r\nHost: x\r\n\r\n",
      "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nUUID:\r\nPASSWORD: 0\r\n" + length,
      "POST /entry/pre_entry HTTP/1.1\r\nHost: x\r\nUUID: \r\nPASSWORD: 0\r\n" + length,
      "GET /health HTTP/1.1\r\nHost: x\r\nAccept: */*\r\n\r\n",
  };
  // Each followed by a health check, whose "ok" ends the two answers.
  const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
  // One connection serves all the requests, so a refusal or a close after any of them also fails
  // the ones that follow.
  RawConnection connection(server->port());
  for (const std::string& request : requests) {
    ASSERT_TRUE(connection.send(request + health));
    std::string answers;
    // When the request is itself a health check, the first read ends at its own "ok" and the
    // second answer is still to come. The search starts at 1 to skip the status line at 0, and
    // four reads are the most it tries.
    for (int i = 0; i < 4 && answers.find("HTTP/1.1 ", 1) == std::string::npos; ++i) {
      answers += connection.readUntil("\r\n\r\nok\n", 5s);
    }
    // rfind with position 0 can match only at the very start, so this tests the first answer; the
    // line below looks for the second.
    EXPECT_EQ(answers.rfind("HTTP/1.1 200", 0), 0u) << request << "\n" << answers;
    EXPECT_NE(answers.find("HTTP/1.1 200", 1), std::string::npos) << request << "\n" << answers;
  }
}

TEST_F(HardenedServer, OneAddressCannotHoldEverySlot) {
  ServerConfig c = config();
  // Equal to the number of connections opened below, so the ninth is the first one over the limit.
  c.connectionsPerAddress = 8;
  c.threads = 1;  // one thread accepts in arrival order, so the ninth is the one refused
  start(c);
  // Keeps the connections open until the test ends; destroying one would give its slot back.
  std::vector<std::unique_ptr<RawConnection>> tricklers;
  for (int i = 0; i < 8; ++i) {
    tricklers.push_back(std::make_unique<RawConnection>(server->port()));
    // The header stops in the middle of a name, so the server has no complete request to answer
    // and the slot stays taken.
    ASSERT_TRUE(tricklers.back()->send("POST /ver/cf HTTP/1.1\r\nHo")) << i;
  }
  // The ninth from the same address is closed without an answer; another address is served.
  RawConnection ninth(server->port());
  // The result is ignored because the server may already have closed this connection.
  ninth.send(health());
  EXPECT_TRUE(ninth.readAll(5s).empty());
  EXPECT_EQ(rawStatus(server->port(), health(), "127.0.0.2"), 200);
}

TEST_F(HardenedServer, ATrickledRequestEndsAtItsDeadline) {
  ServerConfig c = config();
  c.requestDeadlineSeconds = 1;
  // The idle timeout is far longer than the roughly 6 s the loop can run, so it cannot be what
  // closes the connection.
  c.connectionTimeoutSeconds = 60;
  start(c);
  RawConnection slow(server->port());
  ASSERT_TRUE(slow.send("POST /ver/cf HTTP/1.1\r\n"));
  bool closed = false;
  // One byte every 100 ms keeps the connection from ever being idle; the deadline ends it anyway.
  for (int i = 0; i < 60 && !closed; ++i) {
    slow.send("X");
    // This wait is also the 100 ms pause between bytes.
    closed = slow.closedWithin(100ms);
  }
  EXPECT_TRUE(closed);
  // Ending the slow request must leave the server able to answer others.
  EXPECT_EQ(rawStatus(server->port(), health()), 200);
}

TEST_F(HardenedServer, SignupsAreLimitedPerAddress) {
  ServerConfig c = config();
  // At one a minute, a fourth sign-up made within seconds of the burst of 3 has not been earned
  // back, even on a slow machine.
  c.signupsPerMinute = 1;
  c.signupBurst = 3;
  start(c);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rawStatus(server->port(), kSignup), 200) << i;
  // "UUID;" with a semicolon is how libcurl is asked to send a header with an empty value; "UUID:"
  // would leave the header out.
  velmora::testing::ServerReply refused =
      velmora::testing::post(server->baseUrl() + "entry/pre_entry", "ver_app=1.2.3&type=2", {"UUID;", "PASSWORD: 0"});
  EXPECT_EQ(refused.status, 429);
  // The refusal also carries the service's own error code, separate from the HTTP status.
  EXPECT_EQ(refused.errorCode(), 200429);
  EXPECT_EQ(rawStatus(server->port(), kSignup, "127.0.0.2"), 200) << "other addresses still sign up";
  EXPECT_EQ(rawStatus(server->port(), health()), 200) << "only sign-ups are limited";
}

TEST_F(HardenedServer, RefusesToStartOnADamagedStore) {
  start(config());
  for (int i = 0; i < 5; ++i) rawStatus(server->port(), kSignup);
  // The server has to be gone before its file is edited, so that it neither holds the database
  // open nor writes to it again.
  server.reset();
  std::filesystem::path db = dir.path() / "data" / "members.db";
  {
    // The members table's page: its header says it holds cells it does not.
    std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
    // With 4096-byte pages this is the second page, 3 bytes in, where SQLite keeps the cell count.
    // The first page, with the file's own header, stays whole, so the file still looks like a
    // database.
    f.seekp(4096 + 3);
    const char junk[4] = {'\x7f', '\x7f', '\x00', '\x01'};
    // The stream is closed at the end of this block, which puts the bytes in the file before the
    // next server opens it.
    f.write(junk, sizeof junk);
  }
  // Built directly on the same data directory, because here start() is expected to fail and its
  // message is what is checked.
  GameServer damaged(config());
  std::string error;
  EXPECT_FALSE(damaged.start(&error));
  EXPECT_NE(error.find("damaged"), std::string::npos) << error;
}

TEST_F(HardenedServer, TheStoreIsTheOwnersAlone) {
  start(config());
  // The sign-up makes the server write to its store, and the server is left running because SQLite
  // normally removes the -wal file when the last connection closes.
  rawStatus(server->port(), kSignup);
  struct stat info {};
  ASSERT_EQ(stat((dir.path() / "data").c_str(), &info), 0);
  // The mask drops the file type bits, which st_mode holds as well.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  for (const char* name : {"members.db", "members.db-wal", "secret"}) {
    // ASSERT, since after a failed stat the mode checked below would be the previous file's.
    ASSERT_EQ(stat((dir.path() / "data" / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

TEST(ServerSecretFile, RefusesFilesItMustNotTrust) {
  TempDir dir;
  auto write = [&](const char* name, const std::string& text, mode_t mode) {
    std::filesystem::path p = dir.path() / name;
    std::ofstream(p) << text;
    // Set explicitly because the umask affects the mode of a newly created file. The unnamed
    // stream above is already closed by then, so the text is written.
    chmod(p.c_str(), mode);
    return p;
  };
  const struct {
    const char* name;
    // Each written file breaks one rule only: the 5000-byte one has mode 0600, and the two with
    // open modes hold an acceptable 32 bytes. /dev/zero never ends, so reading it to the end would
    // not return.
    std::filesystem::path path;
    const char* message;
  } cases[] = {
      {"endless device", "/dev/zero", "not a regular file"},
      {"too large", write("large", std::string(5000, 'a'), 0600), "larger than 4096 bytes"},
      {"readable by others", write("open", std::string(32, 'a'), 0644), "chmod 600"},
      {"readable by the group", write("group", std::string(32, 'a'), 0640), "chmod 600"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(loadOrCreateSecret(c.path, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
  std::string error;
  // The same 32 bytes with mode 0600 load, which shows that the mode and not the content caused
  // the last two refusals.
  EXPECT_TRUE(loadOrCreateSecret(write("good", std::string(32, 'a'), 0600), &error)) << error;
}

// Instances that share --secret-file and start together for the first time: each gets the one
// secret, none reads a file that another is still writing.
TEST(ServerSecretFile, InstancesCreatingItAtOnceAllGetTheSameSecret) {
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    // Each round needs a path that does not exist yet, because the race is only in creating the
    // file.
    std::filesystem::path path = dir.path() / ("secret" + std::to_string(round));
    // Sized before the threads start, so each thread writes its own element and neither vector is
    // moved under them.
    std::vector<std::optional<std::string>> secrets(8);
    std::vector<std::string> errors(secrets.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      // i is captured by value because the loop changes it while threads run; the rest is captured
      // by reference and outlives them through the join below.
      threads.emplace_back([&, i] { secrets[i] = loadOrCreateSecret(path, &errors[i]); });
    }
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < secrets.size(); ++i) {
      // ASSERT, because the next line dereferences the value. Element 0 is checked in the first
      // pass, before the others are compared with it.
      ASSERT_TRUE(secrets[i].has_value()) << "round " << round << ": " << errors[i];
      EXPECT_EQ(*secrets[i], *secrets[0]);
    }
  }
  // Nothing is left beside the secrets.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

TEST(ServerStart, AFailedBindNamesTheAddressAndTheReason) {
  TempDir dir;
  ServerConfig first;
  // Port 0 lets the system pick a free port, which holder.port() reports once the server has
  // started.
  first.port = 0;
  first.dataDir = dir.path() / "one";
  first.accessLog = "";
  GameServer holder(first);
  std::string error;
  ASSERT_TRUE(holder.start(&error)) << error;
  ServerConfig second = first;
  // A data directory of its own leaves the port as the only thing the two servers contend for.
  second.dataDir = dir.path() / "two";
  second.port = holder.port();
  GameServer clash(second);
  // holder is still listening at this point, which is what makes the bind fail.
  EXPECT_FALSE(clash.start(&error));
  EXPECT_NE(error.find("127.0.0.1:" + std::to_string(holder.port())), std::string::npos) << error;
  EXPECT_NE(error.find("in use"), std::string::npos) << error;
}

}  // namespace
