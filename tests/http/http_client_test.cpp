/*
 * Checks the HTTP client end to end: real requests go over curl to a recording server in the same
 * process, and a second set of tests uses a scripted backend with no network. A sent request is
 * carried out away from the test's thread, its answer waits in a task queue, and the callback runs
 * when the test drains that queue. Tests therefore send, pump the queue until an answer shows up,
 * then compare the answer with what the server recorded. Further fixtures swap in a TLS server or
 * a proxy named by the environment, to pin down which connections the client agrees to make.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <thread>

#include "engine/director.h"
#include "engine/http.h"
#include "engine/task_queue.h"
#include "http/recording_server.h"
#include "http/self_signed.h"
#include "support/temp_dir.h"

namespace {

using engine::HttpClient;
using engine::HttpMethod;
using engine::HttpRequest;
using engine::HttpResponse;
using velmora::testing::RecordingServer;
using velmora::testing::SeenRequest;

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char above 0x7F can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// Duplicates stay in the list, so a header sent twice fails an equality check just as an
// unexpected one does.
std::vector<std::string> headerNames(const SeenRequest& r) {
  std::vector<std::string> names;
  for (const auto& [name, value] : r.headers) names.push_back(lower(name));
  std::sort(names.begin(), names.end());
  return names;
}

// Gives the first match, ignoring case. An absent header yields nullopt, which compares unequal to
// "", so a test can tell a header sent with an empty value from one not sent.
std::optional<std::string> header(const SeenRequest& r, const std::string& name) {
  for (const auto& [n, value] : r.headers) {
    if (lower(n) == lower(name)) return value;
  }
  return std::nullopt;
}

// Runs the queue on this (the "main") thread until the condition holds; the limit only keeps a
// broken client from hanging the test run.
template <typename Done>
bool pumpUntil(engine::TaskQueue& queue, Done done) {
  // The steady clock keeps the limit at 20 seconds even if the system time is changed during the
  // run.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    // Callbacks run inside this call, on the caller's thread, so the condition can read what they
    // write without a lock.
    queue.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Waits, without running the queue, until n answers wait in it.
bool waitForPending(const engine::TaskQueue& queue, std::size_t n) {
  // Polls only the count of waiting tasks, so a test can look at the moment when an answer has
  // arrived but its callback has not yet run.
  auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (queue.pending() < n) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Gives each test its own server, queue and curl client. A failed start is fatal in SetUp, so the
// test body is then skipped.
class HttpClientTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.start()); }
  void TearDown() override {
    // The client goes first, so no transfer of its own is still running against the server when
    // that stops.
    client.reset();
    server.stop();
  }

  // Makes the asynchronous send look synchronous. It replaces any callback the request carried,
  // and takes the request by value, so a caller can send the same one again. If the wait runs out,
  // the check here fails and the caller gets a default response instead of reading an empty
  // optional.
  HttpResponse sendAndWait(HttpRequest request) {
    std::optional<HttpResponse> answer;
    request.callback = [&](const HttpResponse& r) { answer = r; };
    client->send(std::move(request));
    EXPECT_TRUE(pumpUntil(queue, [&] { return answer.has_value(); }));
    return answer.value_or(HttpResponse{});
  }

  // Declared before the client, which is built with a reference to it and is destroyed ahead of
  // it.
  engine::TaskQueue queue;
  RecordingServer server;
  std::unique_ptr<HttpClient> client =
      std::make_unique<HttpClient>(std::make_unique<engine::CurlHttpBackend>(), queue);
};

TEST_F(HttpClientTest, GetDeliversStatusBodyAndTagOnTheMainThread) {
  // The explicit length of 8 keeps the zero bytes, which would otherwise end the string. The
  // literal is split because a, b and c are hex digits and would be read as part of \x30.
  server.setAnswer(200, std::string("\x03\0\0\0\x30" "abc", 8));
  std::optional<HttpResponse> answer;
  std::thread::id callbackThread;
  HttpRequest request{server.url("/ddd/aaa"), HttpMethod::Get, {}, "", "ddd_aaa", {}};
  request.callback = [&](const HttpResponse& r) {
    answer = r;
    callbackThread = std::this_thread::get_id();
  };
  client->send(std::move(request));
  // The answer waits in the queue until the main thread runs it.
  ASSERT_TRUE(waitForPending(queue, 1));
  // Still empty although the transfer is over, which shows the callback is not run straight from
  // the transfer.
  EXPECT_FALSE(answer.has_value());
  ASSERT_TRUE(pumpUntil(queue, [&] { return answer.has_value(); }));
  EXPECT_EQ(callbackThread, std::this_thread::get_id());
  EXPECT_TRUE(answer->succeeded);
  EXPECT_EQ(answer->statusCode, 200);
  EXPECT_EQ(answer->body, std::string("\x03\0\0\0\x30" "abc", 8));
  EXPECT_EQ(answer->tag, "ddd_aaa");
  EXPECT_TRUE(answer->error.empty());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].path, "/ddd/aaa");
  // Curl adds an Accept header by default, so a lone Host shows that the client suppresses it.
  EXPECT_EQ(headerNames(server.requests()[0]), (std::vector<std::string>{"host"}));
}

struct HeaderCase {
  const char* name;
  std::vector<std::string> headers;
  std::vector<std::string> expectedNames;  // sorted, lower case
  std::vector<std::pair<std::string, std::string>> expectedValues;
};

// GoogleTest finds this overload by the argument's namespace and prints the case's name instead of
// its raw bytes.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class HttpPostHeaders : public HttpClientTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(HttpPostHeaders, SendsBodyUnchangedAndOnlyTheListedHeaders) {
  // The +, / and = characters would change if the client form-encoded the body again. The text is
  // 45 bytes long, the Content-Length the first case expects.
  const std::string body = "ldata=eyJh+b/c==&ver_app=1.0&ver=0.0.0&size=l";
  HttpResponse answer = sendAndWait({server.url("/ver/cf"), HttpMethod::Post, GetParam().headers, body, "ver_cf", {}});
  EXPECT_TRUE(answer.succeeded) << answer.error;
  const std::vector<SeenRequest> all = server.requests();
  ASSERT_EQ(all.size(), 1u);
  const SeenRequest& seen = all[0];
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, body);
  EXPECT_EQ(headerNames(seen), GetParam().expectedNames);
  for (const auto& [name, value] : GetParam().expectedValues) EXPECT_EQ(header(seen, name), value) << name;
}

// Curl would add Accept and a form Content-Type to a POST by itself, so the first case shows that
// neither is sent unasked. "UUID: " must arrive as a header with an empty value. In the last case
// the entry with a line break would turn into two header lines on the wire; it is dropped whole,
// so neither X-Split nor Injected appears among the names.
INSTANTIATE_TEST_SUITE_P(
    HeaderSets, HttpPostHeaders,
    testing::Values(
        HeaderCase{"None", {}, {"content-length", "host"}, {{"Content-Length", "45"}}},
        HeaderCase{"EmptyValueIsSent",
                   {"UUID: ", "PASSWORD: 0"},
                   {"content-length", "host", "password", "uuid"},
                   {{"UUID", ""}, {"PASSWORD", "0"}}},
        HeaderCase{"OwnAcceptAndContentType",
                   {"Accept: text/plain", "Content-Type: application/x-www-form-urlencoded"},
                   {"accept", "content-length", "content-type", "host"},
                   {{"Accept", "text/plain"}, {"Content-Type", "application/x-www-form-urlencoded"}}},
        HeaderCase{"LinesThatAreNotHeadersAreDropped",
                   {"no colon here", ": no name", "X-Split: a\r\nInjected: b"},
                   {"content-length", "host"},
                   {}}),
    [](const testing::TestParamInfo<HeaderCase>& p) { return std::string(p.param.name); });

// The limit is inclusive: 1000 bytes against a limit of 1000 pass, 300000 fail. A failed transfer
// hands over no partial body.
TEST_F(HttpClientTest, AnAnswerAboveTheLimitFailsTheTransfer) {
  HttpRequest request{server.url("/ddd/aaa"), HttpMethod::Get, {}, "", "ddd_aaa", {}};
  request.maxBodyBytes = 1000;
  server.setAnswer(200, std::string(1000, 'a'));
  HttpResponse atLimit = sendAndWait(request);
  EXPECT_TRUE(atLimit.succeeded) << atLimit.error;
  EXPECT_EQ(atLimit.body.size(), 1000u);

  server.setAnswer(200, std::string(300000, 'a'));
  HttpResponse above = sendAndWait(request);
  EXPECT_FALSE(above.succeeded);
  EXPECT_TRUE(above.body.empty());
  EXPECT_EQ(above.error, "answer larger than 1000 bytes");
}

// The succeeded flag tells whether an HTTP answer came back, not whether the server was content,
// so callers have to look at the status as well.
TEST_F(HttpClientTest, ErrorStatusIsASucceededTransferWithItsStatus) {
  server.setAnswer(500, "broken");
  HttpResponse answer = sendAndWait({server.url("/entry/regist"), HttpMethod::Post, {}, "ldata=x", "", {}});
  EXPECT_TRUE(answer.succeeded);
  EXPECT_EQ(answer.statusCode, 500);
  EXPECT_EQ(answer.body, "broken");
}

TEST_F(HttpClientTest, RefusedConnectionFailsWithAnError) {
  // Taken while the server is running, since the URL carries its port. After the stop nothing
  // listens there and the connection is refused. TearDown stops the server a second time.
  std::string url = server.url("/health");
  server.stop();
  HttpResponse answer = sendAndWait({url, HttpMethod::Get, {}, "", "t", {}});
  EXPECT_FALSE(answer.succeeded);
  // Status 0 marks a transfer that got no HTTP answer at all.
  EXPECT_EQ(answer.statusCode, 0);
  EXPECT_FALSE(answer.error.empty());
  EXPECT_EQ(answer.tag, "t");
}

// Curl can itself read file URLs, so a client that left the scheme to its defaults could return
// the file's contents as a body.
TEST_F(HttpClientTest, UnsupportedSchemeFails) {
  HttpResponse answer = sendAndWait({"file:///etc/hostname", HttpMethod::Get, {}, "", "", {}});
  EXPECT_FALSE(answer.succeeded);
  EXPECT_TRUE(answer.body.empty());
}

TEST_F(HttpClientTest, TotalTimeoutEndsAStalledTransfer) {
  // Held before the request goes out, so no answer comes and the timeout has to end the transfer.
  server.hold();
  client->setTimeouts({1000, 200});
  HttpResponse answer = sendAndWait({server.url("/ver/cf"), HttpMethod::Post, {}, "a=b", "", {}});
  EXPECT_FALSE(answer.succeeded);
  EXPECT_NE(lower(answer.error).find("timed out"), std::string::npos) << answer.error;
  server.release();
}

// All 40 requests are sent before the queue is first run. The callbacks run on this thread while
// it pumps, so the counter and the vector need no lock.
TEST_F(HttpClientTest, ManyRequestsInFlightAreAllAnswered) {
  constexpr int kCount = 40;
  int answered = 0;
  std::vector<std::string> tags;
  for (int i = 0; i < kCount; ++i) {
    HttpRequest request{server.url("/n"), HttpMethod::Post, {}, std::to_string(i), std::to_string(i), {}};
    request.callback = [&](const HttpResponse& r) {
      ++answered;
      if (r.succeeded && r.statusCode == 200) tags.push_back(r.tag);
    };
    client->send(std::move(request));
  }
  // Tests for equality, so a surplus callback that takes the count past 40 in one run also fails,
  // when the wait runs out.
  ASSERT_TRUE(pumpUntil(queue, [&] { return answered == kCount; }));
  std::sort(tags.begin(), tags.end());
  // On a sorted range unique returns the end only if nothing repeats. With the size check this
  // proves 40 different tags, which a count alone would not: one answer lost and another delivered
  // twice also makes 40.
  EXPECT_EQ(std::unique(tags.begin(), tags.end()), tags.end());
  EXPECT_EQ(tags.size(), std::size_t(kCount));
}

TEST_F(HttpClientTest, ShutdownWithRequestsInFlightDropsTheirCallbacks) {
  server.hold();
  // Atomic, so a callback wrongly run on another thread would still be counted without a data
  // race.
  std::atomic<int> called{0};
  for (int i = 0; i < 3; ++i) {
    HttpRequest request{server.url("/held"), HttpMethod::Get, {}, "", "", [&](const HttpResponse&) { ++called; }};
    client->send(std::move(request));
  }
  // Without this wait the shutdown could come before the requests reach the server, and the test
  // would not cover transfers in flight.
  server.waitForRequests(3);
  client->shutdown();
  // A send after shutdown does nothing visible: its callback does not run, and the server's count
  // stays at 3 instead of reaching 4.
  client->send({server.url("/after"), HttpMethod::Get, {}, "", "", [&](const HttpResponse&) { ++called; }});
  client.reset();
  // The queue is drained both before and after the server lets go, so an answer that turns up late
  // would be caught too.
  queue.runPending();
  server.release();
  queue.runPending();
  EXPECT_EQ(called.load(), 0);
  EXPECT_EQ(server.requests().size(), 3u);
}

// Here the transfer has finished and its answer already sits in the queue, which outlives the
// client. Running that leftover task must neither call back nor touch the destroyed client.
TEST_F(HttpClientTest, AnswersQueuedBeforeTheClientIsDestroyedAreDropped) {
  int called = 0;
  client->send({server.url("/x"), HttpMethod::Get, {}, "", "", [&](const HttpResponse&) { ++called; }});
  ASSERT_TRUE(waitForPending(queue, 1));
  client.reset();
  queue.runPending();
  EXPECT_EQ(called, 0);
}

// A TLS server with a certificate of its own, and a client trusting either the system's store
// (which does not hold it) or a bundle that holds exactly that certificate.
class HttpClientTls : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tls.start(pair.keyPem, pair.certPem)); }

  // Builds a client for this one request, so each call starts with its own trust settings and no
  // connection left from an earlier call. An empty bundle path selects the system's store.
  HttpResponse fetch(std::string caBundle, const std::string& url) {
    HttpClient client(std::make_unique<engine::CurlHttpBackend>(std::move(caBundle)), queue);
    std::optional<HttpResponse> answer;
    client.send({url, HttpMethod::Get, {}, "", "", [&](const HttpResponse& r) { answer = r; }});
    EXPECT_TRUE(pumpUntil(queue, [&] { return answer.has_value(); }));
    return answer.value_or(HttpResponse{});
  }

  std::string bundleOf(const std::string& pem) {
    // The counter gives each bundle its own file, bundle-1.pem and then bundle-2.pem, so a later
    // one does not overwrite an earlier one.
    const auto file = dir / ("bundle-" + std::to_string(++bundles) + ".pem");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed to curl.
    std::ofstream(file) << pem;
    return file.string();
  }

  velmora::testing::KeyAndCertificate pair = velmora::testing::makeSelfSigned();
  RecordingServer tls;
  engine::TaskQueue queue;
  velmora::testing::TempDir dir{"velmora-http-tls"};
  int bundles = 0;
};

TEST_F(HttpClientTls, UntrustedCertificateIsRefused) {
  HttpResponse answer = fetch("", tls.url("/health"));
  EXPECT_FALSE(answer.succeeded);
  EXPECT_FALSE(answer.error.empty());
  // The refusal comes during the handshake, before any HTTP request is sent, so the server records
  // nothing.
  EXPECT_TRUE(tls.requests().empty());
}

TEST_F(HttpClientTls, ABundleNamesTheCertificatesTrustedInsteadOfTheSystemStore) {
  HttpResponse trusted = fetch(bundleOf(pair.certPem), tls.url("/health"));
  EXPECT_TRUE(trusted.succeeded) << trusted.error;
  EXPECT_EQ(trusted.statusCode, 200);
  EXPECT_EQ(tls.requests().size(), 1u);

  // Another authority's certificate in the bundle does not make this one trusted.
  HttpResponse other = fetch(bundleOf(velmora::testing::makeSelfSigned().certPem), tls.url("/health"));
  EXPECT_FALSE(other.succeeded);
  EXPECT_NE(other.error.find("certificate"), std::string::npos) << other.error;
  // Still 1, from the trusted fetch: the refused one added no request.
  EXPECT_EQ(tls.requests().size(), 1u);
}

// True means plain http to a host that is not loopback. The whole 127.x.x.x range counts as
// loopback, but 127.0.0.1.example is an ordinary name that merely starts like one, so a prefix
// test would get it wrong. Scheme and host name are compared without regard to case.
TEST(HttpPlainText, OnlyLoopbackHostsGetPlainHttp) {
  const std::pair<const char*, bool> cases[] = {
      {"http://127.0.0.1:8080/ver/cf", false},
      {"http://127.9.9.9/", false},
      {"http://localhost:80/", false},
      {"http://LOCALHOST/", false},
      {"http://[::1]:8080/", false},
      {"https://game.example/", false},
      {"https://10.0.0.5/", false},
      {"http://game.example/", true},
      {"http://10.0.0.5:8080/", true},
      {"http://0.0.0.0:8080/", true},
      {"http://127.0.0.1.example/", true},
      {"http://[::ffff:10.0.0.1]/", true},
      {"HTTP://game.example/", true},
  };
  for (const auto& [url, clear] : cases) EXPECT_EQ(engine::sendsInTheClear(url), clear) << url;
}

// 0.0.0.0 reaches this machine (Linux connects it to the local host), so a missing refusal shows up
// as an answer from the test's server, never as traffic leaving the machine.
TEST_F(HttpClientTest, PlainHttpToAHostThatIsNotLoopbackFailsWithoutAConnection) {
  // The refusal reaches the caller as an ordinary failed answer, through the callback and with its
  // tag, so callers need no separate error path.
  HttpResponse answer = sendAndWait(
      {"http://0.0.0.0:" + std::to_string(server.port()) + "/health", HttpMethod::Get, {}, "", "t", {}});
  EXPECT_FALSE(answer.succeeded);
  EXPECT_NE(answer.error.find("use https"), std::string::npos) << answer.error;
  EXPECT_EQ(answer.tag, "t");
  EXPECT_TRUE(server.requests().empty());
}

// The proxy variables of the environment pointed at a second loopback server (no exceptions in
// no_proxy), put back as they were afterwards.
class HttpClientUnderProxyVariables : public HttpClientTest {
 protected:
  // Both spellings are listed because programs differ in which they read, and curl itself takes
  // http_proxy in lower case only.
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "ALL_PROXY",  "all_proxy",  "no_proxy",    "NO_PROXY"};
  void SetUp() override {
    HttpClientTest::SetUp();
    ASSERT_TRUE(proxy.start());
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Copied into a string before setenv runs, which may invalidate getenv's pointer. A variable
      // that was not set is kept as nullopt, apart from one set to an empty value, so TearDown can
      // put back either state.
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      std::string_view n = name;
      // An exemption for loopback left in these would keep requests off the proxy and let the
      // tests pass for the wrong reason.
      if (n == "no_proxy" || n == "NO_PROXY") {
        unsetenv(name);
      } else {
        setenv(name, ("http://127.0.0.1:" + std::to_string(proxy.port())).c_str(), 1);
      }
    }
  }
  void TearDown() override {
    // If SetUp failed before saving anything, the list is empty and the environment is left alone.
    for (const auto& [name, value] : saved) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    proxy.stop();
    HttpClientTest::TearDown();
  }

  RecordingServer proxy;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A proxy the environment names would see a sign-up's keys and a transfer's password in the clear.
TEST_F(HttpClientUnderProxyVariables, TheEnvironmentsProxyIsNeverUsed) {
  HttpResponse answer =
      sendAndWait({server.url("/entry/pre_entry"), HttpMethod::Post, {}, "ver_app=1&type=2", "t", {}});
  EXPECT_TRUE(answer.succeeded) << answer.error;
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests().empty()) << "the request went to the proxy";
}

// A proxy the build or the host names carries https only, as a tunnel; plain http (to loopback)
// still goes straight to its server.
TEST_F(HttpClientUnderProxyVariables, ANamedProxyTunnelsHttpsOnly) {
  // Replaces the fixture's client with one given a proxy by argument, while the environment's
  // variables stay set.
  client = std::make_unique<HttpClient>(
      std::make_unique<engine::CurlHttpBackend>("", "http://127.0.0.1:" + std::to_string(proxy.port())),
      queue);
  HttpResponse plain = sendAndWait({server.url("/health"), HttpMethod::Get, {}, "", "t", {}});
  EXPECT_TRUE(plain.succeeded) << plain.error;
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(proxy.requests().empty()) << "plain http went to the proxy";
  // The answer is ignored, since the target port speaks plain http and no TLS session can come of
  // it. What counts is that the proxy was asked for a tunnel, which shows as a CONNECT request.
  sendAndWait(
      {"https://127.0.0.1:" + std::to_string(server.port()) + "/health", HttpMethod::Get, {}, "", "t", {}});
  std::vector<SeenRequest> seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "CONNECT");
}

// Ties the client to the director's own queue: the answer waits there until a tick drains it, so
// callbacks run as part of the frame loop.
TEST(HttpClientDirector, AnswersRunDuringATick) {
  RecordingServer server;
  ASSERT_TRUE(server.start());
  auto& director = engine::Director::instance();
  HttpClient client(std::make_unique<engine::CurlHttpBackend>(), director.getTaskQueue());
  bool answered = false;
  client.send({server.url("/health"), HttpMethod::Get, {}, "", "", [&](const HttpResponse& r) { answered = r.succeeded; }});
  ASSERT_TRUE(waitForPending(director.getTaskQueue(), 1));
  EXPECT_FALSE(answered);
  director.tick(1.0f / 30);
  EXPECT_TRUE(answered);
}

// The client owns the backend; the raw pointer only lets tests script it, and is valid until the
// client is destroyed or given another backend. It must be declared before the client, whose
// initializer sets it: declared after, its own nullptr initializer would wipe the value.
class TestBackendTest : public testing::Test {
 protected:
  engine::TaskQueue queue;
  engine::TestHttpBackend* backend = nullptr;
  std::unique_ptr<HttpClient> client = [this] {
    auto owned = std::make_unique<engine::TestHttpBackend>();
    backend = owned.get();
    return std::make_unique<HttpClient>(std::move(owned), queue);
  }();
};

TEST_F(TestBackendTest, RecordsRequestsAndDeliversTheTestsAnswers) {
  std::vector<std::string> order;
  client->send({"http://x/a", HttpMethod::Post, {"UUID: "}, "ver_app=1&type=2", "", [&](const HttpResponse& r) {
                  order.push_back("a:" + std::to_string(r.statusCode) + ":" + r.body);
                }});
  client->send({"http://x/b", HttpMethod::Get, {}, "", "ddd_aaa", [&](const HttpResponse& r) {
                  order.push_back("b:" + r.tag);
                }});
  auto seen = backend->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].request.url, "http://x/a");
  EXPECT_EQ(seen[0].request.method, HttpMethod::Post);
  EXPECT_EQ(seen[0].request.headers, std::vector<std::string>{"UUID: "});
  EXPECT_EQ(seen[0].request.body, "ver_app=1&type=2");
  EXPECT_EQ(seen[1].request.tag, "ddd_aaa");
  EXPECT_EQ(backend->unanswered(), 2u);

  // Requests are addressed by their position in send order, so the second is answered first.
  // Answering it again, or naming position 7, which does not exist, returns false.
  EXPECT_TRUE(backend->respond(1, {true, 200, "", "", ""}));
  EXPECT_FALSE(backend->respond(1, {true, 200, "", "", ""}));
  EXPECT_FALSE(backend->respond(7, {true, 200, "", "", ""}));
  // Even the scripted backend answers through the queue, so a callback does not run inside
  // respond.
  EXPECT_TRUE(order.empty());
  queue.runPending();
  // The scripted response carried no tag; the callback sees the one from its request.
  EXPECT_EQ(order, std::vector<std::string>{"b:ddd_aaa"});
  // Takes the request still owed an answer, which is the first one sent. After it nothing is left,
  // so the next call returns false.
  EXPECT_TRUE(backend->respondNext({true, 500, "zz", "", ""}));
  EXPECT_FALSE(backend->respondNext({true, 200, "", "", ""}));
  queue.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"b:ddd_aaa", "a:500:zz"}));
  EXPECT_EQ(backend->unanswered(), 0u);
}

TEST_F(TestBackendTest, ReplacingTheBackendDropsAnswersOwed) {
  int called = 0;
  client->send({"http://x/a", HttpMethod::Get, {}, "", "", [&](const HttpResponse&) { ++called; }});
  auto* old = backend;
  auto replacement = std::make_unique<engine::TestHttpBackend>();
  // Taken before the move, which leaves the unique_ptr empty.
  auto* fresh = replacement.get();
  // The old backend is destroyed by setBackend; answer through the fresh one only.
  client->setBackend(std::move(replacement));
  (void)old;
  // Adds 10 rather than 1, so the total tells the callbacks apart: 10 means only the new request
  // was answered, 11 that the dropped one ran as well.
  client->send({"http://x/b", HttpMethod::Get, {}, "", "", [&](const HttpResponse&) { called += 10; }});
  EXPECT_TRUE(fresh->respondNext({true, 200, "", "", ""}));
  queue.runPending();
  EXPECT_EQ(called, 10);
}

}  // namespace
