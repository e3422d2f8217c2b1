#include "server/game_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <optional>
#include <thread>
#include <utility>

#include "access_log.h"
#include "client_address.h"
#include "connection_acceptor.h"
#include "connection_gate.h"
#include "connection_watchdog.h"
#include "metrics.h"
#include "protocol.h"
#include "rate_limiter.h"
#include "request_framing.h"
#include "routes.h"
#include "secret.h"
#include "storage.h"
#include "store_sweeper.h"
#include "trusted_proxies.h"

namespace velmora::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHealthBody = "ok\n";
constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";
constexpr std::size_t kMaxDiscardedBytes = 1 << 20;
// The access log's status for an answer that never reached the client (as nginx writes it).
constexpr int kNotDelivered = 499;
// How long a stopping server goes on answering the requests it has taken.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// How long a connection handed to the library just before the stop has for its request to begin.
constexpr auto kHandOverGrace = std::chrono::milliseconds(50);
// The library's own slots: above the gate's total, so that the gate alone decides who waits.
constexpr unsigned kLibrarySlotMargin = 256;
// PostgreSQL: transfer requests whose address budget may wait for the store's threads at once.
// Large: a request refused at its headers has its connection closed (its body unread), and a
// flood's clients open new ones at once, which costs the acceptor and every new connection more
// than a suspended one waiting for its turn (whose slot --max-connections bounds anyway).
constexpr unsigned kBudgetQueue = 1024;

// What one request carries between the library's calls for it. Made when the request line has
// arrived, so that it holds the target exactly as the client sent it.
struct RequestState {
  Clock::time_point start = Clock::now();
  std::string rawTarget;
  bool checked = false;  // the headers were checked (first call of the request handler)
  const Route* route = nullptr;
  std::string client;  // the client's address, through a trusted proxy's X-Forwarded-For
  std::string body;
  std::size_t discarded = 0;  // bytes of a body found too large, read and dropped
  bool answered = false;
  std::string method;                   // once the headers are in
  std::string path;                     // as the library decoded it, for the access log
  std::optional<AccessEntry> sent;      // the answer given, logged once its delivery is known
  bool waiting = false;                 // suspended while the store looks the member up
  bool held = false;                    // suspended until the connection's unsent answers drain
  std::optional<ProtocolAnswer> later;  // the answer that resumed it
  // A transfer request whose address budget the store refused after its headers (PostgreSQL, where
  // the budget is taken on the store's threads): its body is read and dropped, then this answered.
  std::optional<ProtocolAnswer> budgetRefusal;
  bool budgetResumed = false;  // resumed with the budget's outcome; the library calls for the headers again
};

// The peer of a connection and whether the gate exempted it; kept from its opening to its close.
struct GateTicket {
  std::string address;
  bool exempt;
  unsigned requests = 0;  // begun on this connection
};

// Whether the request's header block, as the library counted its bytes, differs in length from its
// parsed request line and headers written plainly ("Name: value", CRLF; an empty value with or
// without the blank, as clients send it). The library folds a continued header line into a
// header's name and drops the line break, and takes a bare LF for a line's end, so a folded line
// or a bare LF (which a proxy in front may read otherwise) shows only this way once the block has
// been parsed: a longer block or a shorter one.
bool unlikeItsHeaders(MHD_Connection* connection, std::string_view method, std::string_view target,
                      std::string_view version, const HeaderList& headers) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (!info) return false;
  std::size_t shortest = method.size() + 1 + target.size() + 1 + version.size() + 2 + 2;
  std::size_t empties = 0;
  for (const auto& [name, value] : headers) {
    shortest += name.size() + 1 + (value.empty() ? 0 : 1 + value.size()) + 2;
    empties += value.empty() ? 1 : 0;
  }
  return info->header_size < shortest || info->header_size > shortest + empties;
}

std::string peerAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  return info ? addressText(info->client_addr) : "-";
}

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<HeaderList*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

HeaderList headersOf(MHD_Connection* connection) {
  HeaderList headers;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &headers);
  return headers;
}

// Every X-Forwarded-For header's value, in order, joined as one list.
std::string forwardedFor(const HeaderList& headers) {
  std::string list;
  for (const auto& [name, value] : headers) {
    if (strcasecmp(name.c_str(), "X-Forwarded-For") != 0) continue;
    if (!list.empty()) list += ",";
    list += value;
  }
  return list;
}

// The HTTP library's own messages (mostly a client that went away mid-request), at most one a
// second with a count of those left out: a crowd must not flood the server's log.
void libraryLog(void*, const char* format, va_list args) {
  static std::mutex mutex;
  static Clock::time_point last{};
  static long skipped = 0;
  std::lock_guard lock(mutex);
  auto now = Clock::now();
  if (now - last < std::chrono::seconds(1)) {
    ++skipped;
    return;
  }
  last = now;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  std::size_t n = std::strlen(text);
  while (n > 0 && text[n - 1] == '\n') text[--n] = '\0';
  if (skipped > 0) {
    std::fprintf(stderr, "velmora-server: http: %s (%ld more messages left out)\n", text, skipped);
  } else {
    std::fprintf(stderr, "velmora-server: http: %s\n", text);
  }
  skipped = 0;
}

const char* reasonPhrase(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 431: return "Request Header Fields Too Large";
    case 501: return "Not Implemented";
    default: return "Error";
  }
}

// `close`: the connection ends after this answer.
MHD_Result answerText(MHD_Connection* connection, int status, const std::string& text, const char* type,
                      const char* allow = nullptr, bool close = false) {
  MHD_Response* response =
      MHD_create_response_from_buffer(text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
  if (allow) MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
  if (close) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  MHD_Result queued = MHD_queue_response(connection, unsigned(status), response);
  MHD_destroy_response(response);
  return queued;
}

}  // namespace

struct GameServer::Impl {
  ServerConfig config;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Protocol> protocol;
  AccessLog accessLog;
  MHD_Daemon* daemon = nullptr;
  MHD_Daemon* metricsDaemon = nullptr;
  MHD_Response* healthResponse = nullptr;
  std::uint16_t boundPort = 0;
  std::uint16_t boundMetricsPort = 0;
  std::atomic<int> inFlight{0};
  std::atomic<bool> resuming{false};  // suspended requests may be resumed (the daemon runs)
  // Every suspended connection. The library aborts the process when it is stopped with one still
  // suspended, so a stop resumes those whose work outlived the drain (a store that hangs, a held
  // hash) and the work's own resume, coming later, finds it gone.
  std::mutex suspendedMutex;
  std::unordered_set<MHD_Connection*> suspended;

  void suspend(MHD_Connection* connection) {
    std::lock_guard lock(suspendedMutex);
    suspended.insert(connection);
    MHD_suspend_connection(connection);
  }
  // Holds a connection whose answers wait unsent until the watchdog sees them drain. Its release
  // may come at once from the watchdog's thread: it waits for the lock, so it finds the
  // connection suspended.
  bool suspendHeld(MHD_Connection* connection, RequestState& state) {
    std::lock_guard lock(suspendedMutex);
    if (!watchdog->hold(connection)) return false;
    state.held = true;
    metrics->countRefusal("unsent_cap");
    suspended.insert(connection);
    MHD_suspend_connection(connection);
    return true;
  }
  // Runs `before` and resumes the connection, unless a stop has resumed it (or is resuming all).
  template <typename Before>
  void resume(MHD_Connection* connection, Before&& before) {
    std::lock_guard lock(suspendedMutex);
    if (!resuming.load() || suspended.erase(connection) == 0) return;
    before();
    MHD_resume_connection(connection);
  }
  void resumeAllForStop() {
    std::lock_guard lock(suspendedMutex);
    resuming.store(false);
    for (MHD_Connection* connection : suspended) MHD_resume_connection(connection);
    suspended.clear();
  }
  // Stopping: every answer closes its connection, so that a client's next request goes to
  // another instance rather than to one about to close the connection under it.
  std::atomic<bool> draining{false};
  TrustedProxies proxies;
  std::unique_ptr<ConnectionGate> gate;
  std::unique_ptr<ConnectionAcceptor> acceptor;
  std::unique_ptr<ConnectionWatchdog> watchdog;
  std::unique_ptr<Metrics> metrics;
  std::unique_ptr<RateLimiter> signups;
  std::unique_ptr<StoreSweeper> sweeper;

  Clock::time_point limitNow() const { return config.limitClock ? config.limitClock() : Clock::now(); }
  // The transfer budgets' clock in seconds: kept in the store, so on one clock for every instance
  // (the system's), or the tests' virtual one.
  double budgetNow() const {
    if (config.limitClock) {
      return std::chrono::duration<double>(config.limitClock().time_since_epoch()).count();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  }

  // Every per-address limit counts the address's group: an IPv4 address alone, an IPv6 address
  // with the rest of its /64 (one subscriber's block, which it can fill with addresses at will).
  // The address is the client's, through a trusted proxy's X-Forwarded-For.
  static std::string limitKey(const RequestState& state) { return addressGroup(state.client, 32, 64); }

  BudgetRule issueRule() const {
    return {config.transferIssuesPerMinute / 60.0, double(std::max(1u, config.transferIssueBurst))};
  }
  BudgetRule redeemRule() const {
    return {config.transferFailuresPerMinute / 60.0, double(std::max(1u, config.transferFailureBurst))};
  }

  // The per-address limits, checked when the headers have arrived, before any of the body is read:
  // a refused request costs neither the store nor a password hash. Each admitted request is
  // charged then, so that requests arriving together cannot all pass a check made before any of
  // them is counted. The transfer budgets are kept in the store, so that every instance on it
  // counts them together. True (with *reply) when the request is refused.
  bool refusedByLimit(const RequestState& state, ProtocolAnswer* reply) {
    if (!state.route || state.route->limit == AddressLimit::none) return false;
    if (state.route->limit == AddressLimit::signups) {
      if (signups->allow(limitKey(state), limitNow())) return false;
      metrics->countRefusal("signups");
      *reply = protocol->errorAnswer(429, error_code::kTooManySignups);
      return true;
    }
    const bool issue = state.route->limit == AddressLimit::transferIssues;
    // An issue always hashes a password; a redeem gives its token back unless it was a guess (see
    // settleRedeem).
    bool taken = false;
    StoreStatus status = storage->takeAddressToken(issue ? "issue" : "redeem", limitKey(state), budgetNow(),
                                                   issue ? issueRule() : redeemRule(), &taken);
    std::optional<ProtocolAnswer> refused = budgetRefusal(issue, status, taken);
    if (!refused) return false;
    *reply = std::move(*refused);
    return true;
  }

  // The answer for a transfer request whose address budget the store was asked for; none when a
  // token was taken.
  std::optional<ProtocolAnswer> budgetRefusal(bool issue, StoreStatus status, bool taken) {
    if (status == StoreStatus::busy) {
      metrics->countRefusal("transfer_store_busy");
      return protocol->errorAnswer(503, error_code::kTransferBusy);
    }
    if (status != StoreStatus::ok) return protocol->errorAnswer(500, error_code::kStoreFailure);
    if (taken) return std::nullopt;
    metrics->countRefusal(issue ? "transfer_issues" : "transfer_failures");
    return issue ? protocol->errorAnswer(429, error_code::kTooManyTransferIssues)
                 : protocol->errorAnswer(429, error_code::kTooManyTransferFailures);
  }

  // Whether a transfer request's address budget is taken on the store's own threads, the request's
  // connection suspended meanwhile: on a store whose budgets wait for a database, so that a flood
  // of transfers whose statements are slow never holds the request threads.
  bool takesBudgetLater(const RequestState& state) const {
    if (!state.route || !storage->budgetsLater()) return false;
    if (state.route->limit == AddressLimit::transferIssues) return issueRule().perSecond > 0;
    if (state.route->limit == AddressLimit::transferFailures) return redeemRule().perSecond > 0;
    return false;
  }

  // Queues the request's budget statement and suspends its connection; the store's thread resumes
  // it with the outcome. Refused at once (200609) when as many statements as the store lets wait
  // already do.
  MHD_Result takeBudgetLater(MHD_Connection* connection, RequestState& state, const char* method,
                             const char* url, std::size_t bodyBytes) {
    const bool issue = state.route->limit == AddressLimit::transferIssues;
    RequestState* request = &state;
    auto resume = [this, connection, request, issue, bodyBytes](StoreStatus status, bool taken) {
      Impl::resume(connection, [&] {
        request->budgetRefusal = budgetRefusal(issue, status, taken);
        request->budgetResumed = true;
        // The body's clock starts now: it was not read while the budget was asked.
        watchdog->headersArrived(connection, bodyBytes);
      });
    };
    auto suspend = [this, connection] { Impl::suspend(connection); };
    // Its headers are in: while the budget is asked only the request deadline bounds it.
    watchdog->headersArrived(connection, 0);
    if (storage->takeAddressTokenLater(issue ? "issue" : "redeem", limitKey(state), budgetNow(),
                                       issue ? issueRule() : redeemRule(), resume, suspend)) {
      return MHD_YES;
    }
    metrics->countRefusal("transfer_store_busy");
    return answer(connection, state, method, url, protocol->errorAnswer(503, error_code::kTransferBusy));
  }

  // A redeem that was not a guess (a right code and password, or a refusal that says nothing about
  // codes) gives its address's token back: only guessing costs.
  bool owesGiveBack(const RequestState& state, const ProtocolAnswer& reply) const {
    if (!state.route || state.route->limit != AddressLimit::transferFailures) return false;
    return reply.errorCode != error_code::kTransferCodeUnknown &&
           reply.errorCode != error_code::kTransferWrongPassword &&
           reply.errorCode != error_code::kTransferNotRedeemed;
  }
  void settleRedeem(const RequestState& state, const ProtocolAnswer& reply) {
    if (owesGiveBack(state, reply)) storage->giveBackAddressToken("redeem", limitKey(state), redeemRule());
  }

  // When a request's store work must be over: its deadline less a moment for the answer to go out
  // (a tenth of the deadline, at most a second), so that the answer comes before the watchdog
  // ends the connection.
  Clock::time_point storeDeadline(const RequestState& state) const {
    auto deadline = std::chrono::milliseconds(std::chrono::seconds(config.requestDeadlineSeconds));
    return state.start + deadline -
           std::min<std::chrono::milliseconds>(std::chrono::seconds(1), deadline / 10);
  }

  unsigned threadCount() const {
    return config.threads ? config.threads : std::max(1u, std::thread::hardware_concurrency());
  }

  bool openStore(std::string* error) {
    bool postgres = isPostgresStore(config.store);
    if (!config.store.empty() && !postgres) {
      *error = "the store is not a postgres:// or postgresql:// URL";
      return false;
    }
    if (config.dataDir.empty() && (!postgres || config.secretFile.empty())) {
      *error = postgres ? "no secret file given" : "no data folder given";
      return false;
    }
    if (!postgres) {
      storage = openSqliteStorage(config.dataDir, error,
                                  SqliteSettings{config.signupQueue, 256, config.beforeSignupCommit,
                                                 config.budgetEntries});
      return storage != nullptr;
    }
    PostgresLimits limits;
    // By default one connection per request thread for its own work, so a thread never waits for
    // another's query, and the transfers' connections apart, so a flood of them never takes those.
    limits.connections = config.storeConnections ? config.storeConnections : threadCount();
    limits.transferConnections = config.transferConnections;
    limits.budgetCallers = config.transferBudgetCallers ? config.transferBudgetCallers : kBudgetQueue;
    limits.connectTimeoutSeconds = config.storeConnectTimeoutSeconds;
    limits.keepaliveSeconds = config.storeKeepaliveSeconds;
    limits.tcpUserTimeoutMs = config.storeTcpUserTimeoutMs;
    limits.statementTimeoutMs = config.storeStatementTimeoutMs;
    limits.poolWaitMs = config.storePoolWaitMs;
    limits.lookupBudgetMs = config.storeLookupBudgetMs;
    storage = openPostgresStorage(config.store, limits, error);
    return storage != nullptr;
  }

  static bool socketAddress(const std::string& host, std::uint16_t port, sockaddr_storage* addr,
                            std::string* error) {
    std::memset(addr, 0, sizeof *addr);
    auto* v4 = reinterpret_cast<sockaddr_in*>(addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(addr);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(port);
      return true;
    }
    if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(port);
      return true;
    }
    *error = "listen address is not a numeric IPv4 or IPv6 address: " + host;
    return false;
  }

  static socklen_t lengthOf(const sockaddr_storage& addr) {
    return addr.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  }

  void count(const RequestState& state, int status, int errorCode) {
    double seconds = std::chrono::duration<double>(Clock::now() - state.start).count();
    metrics->countRequest(state.route ? state.route->name : "other", status, seconds);
    if (errorCode == error_code::kStoreFailure) metrics->countStoreError();
    if (errorCode == error_code::kTransferBusy) metrics->countRefusal("hash_busy");
    if (errorCode == error_code::kSignupsBusy) metrics->countRefusal("signup_queue");
  }

  // `close`: the request's framing was refused, so nothing after it on the connection is read.
  MHD_Result answer(MHD_Connection* connection, RequestState& state, const char* method, const char* url,
                    const ProtocolAnswer& reply, bool close = false) {
    state.answered = true;
    MHD_Response* response = MHD_create_response_from_buffer(reply.body->size(),
                                                              const_cast<char*>(reply.body->data()),
                                                              MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    if (close || draining.load()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (reply.httpStatus == 405 && state.route) {
      MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                              std::string(allowHeader(*state.route)).c_str());
    }
    MHD_Result queued = MHD_queue_response(connection, unsigned(reply.httpStatus), response);
    MHD_destroy_response(response);
    watchdog->answering(connection);
    log(state, method, url, reply.httpStatus, reply.errorCode, reply.body->size());
    return queued;
  }

  // Counts the answer now; its access log line is written when the library has sent it or given
  // up (see completed), so that the log says what the client got.
  void log(RequestState& state, const char* method, const char* url, int status, int errorCode,
           std::size_t bytesOut) {
    count(state, status, errorCode);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - state.start).count();
    state.method = method;
    state.path = url;
    state.sent = AccessEntry{{}, {}, {}, status, errorCode, state.body.size(), bytesOut, micros};
  }

  // The access log line of a finished request: the answer as sent, or status 499 and no bytes out
  // when it never reached the client (the peer left, or a deadline ended the connection).
  void writeAccessLine(const RequestState& state, MHD_RequestTerminationCode how) {
    if (!state.checked) return;  // the headers never came: no request to speak of
    AccessEntry entry = state.sent.value_or(AccessEntry{});
    entry.client = state.client;
    entry.method = state.method;
    entry.path = state.path;
    if (how != MHD_REQUEST_TERMINATED_COMPLETED_OK) {
      entry.status = kNotDelivered;
      entry.bytesOut = 0;
      entry.bytesIn = state.body.size();
      entry.micros =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - state.start).count();
    }
    accessLog.write(entry);
  }

  // /health and /metrics: plain text, never the game's compressed payload.
  MHD_Result answerOperator(MHD_Connection* connection, RequestState& state, const char* method,
                            const char* url) {
    state.answered = true;
    watchdog->answering(connection);
    if (state.route->endpoint == Endpoint::health) {
      log(state, method, url, 200, 0, std::strlen(kHealthBody));
      if (draining.load()) return answerText(connection, 200, kHealthBody, "text/plain", nullptr, true);
      return MHD_queue_response(connection, MHD_HTTP_OK, healthResponse);
    }
    if (state.route->endpoint == Endpoint::readiness) {
      // Ready: the store answers a statement within its bounds, and the instance is not stopping.
      bool ready = !draining.load() && storage->reachable();
      std::string text = ready ? "ready\n" : draining.load() ? "stopping\n" : "store unreachable\n";
      int status = ready ? 200 : 503;
      log(state, method, url, status, 0, text.size());
      return answerText(connection, status, text, "text/plain", nullptr, draining.load());
    }
    if (metricsDaemon) {
      std::string text = "metrics are served on their own address\n";
      log(state, method, url, 404, 0, text.size());
      return answerText(connection, 404, text, "text/plain", nullptr, draining.load());
    }
    std::string text = metrics->render();
    log(state, method, url, 200, 0, text.size());
    return answerText(connection, 200, text, kMetricsType, nullptr, draining.load());
  }

  // The first call for a request: its headers are in, its body is not. Refuses what must not be
  // read further; MHD_YES with nothing queued lets the body come.
  MHD_Result checkHeaders(MHD_Connection* connection, RequestState& state, const char* url,
                          const char* method, const char* version) {
    HeaderList headers = headersOf(connection);
    std::string peer = peerAddress(connection);
    state.client = proxies.empty() ? peer : proxies.clientAddress(peer, forwardedFor(headers));
    state.method = method;
    state.path = url;
    // The library's idle timeout counts the time since the connection's last traffic; a request
    // being worked on has none, so it must not be cut while it waits for its answer (the request
    // deadline bounds it). Set back when the request is done.
    MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    state.route = findRoute(url);
    std::string fault = framingFault(version, state.rawTarget, headers, method);
    // The first request's block was screened as it arrived; a kept-alive connection's later ones
    // reach only the library, and one with more bytes than its headers account for is refused.
    const MHD_ConnectionInfo* socket = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    auto* ticket = socket ? static_cast<GateTicket*>(socket->socket_context) : nullptr;
    bool later = ticket && ticket->requests++ > 0;
    if (fault.empty() && later && unlikeItsHeaders(connection, method, state.rawTarget, version, headers)) {
      fault = "a header block unlike its headers written plainly (a folded line, a bare LF?)";
    }
    if (!fault.empty()) {
      metrics->countRefusal("framing");
      return answer(connection, state, method, url, protocol->errorAnswer(400, error_code::kBadRequest),
                    true);
    }
    if (hasUnsupportedCoding(headers)) {
      metrics->countRefusal("framing");
      return answer(connection, state, method, url,
                    protocol->errorAnswer(501, error_code::kUnsupportedCoding), true);
    }
    if (state.route && !allowsMethod(*state.route, method)) {
      if (!state.route->forOperators) {
        return answer(connection, state, method, url,
                      protocol->errorAnswer(405, error_code::kMethodNotAllowed));
      }
      state.answered = true;
      watchdog->answering(connection);
      std::string text = "method not allowed\n";
      log(state, method, url, 405, 0, text.size());
      return answerText(connection, 405, text, "text/plain", std::string(allowHeader(*state.route)).c_str());
    }
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    std::size_t declared = length ? std::strtoull(length, nullptr, 10) : 0;
    bool chunked =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
    const std::size_t bodyBytes = chunked ? config.maxBodyBytes : declared;
    StoreDeadline bound(storeDeadline(state));
    if (takesBudgetLater(state)) {
      // Nothing is asked of the store for a body that is refused anyway.
      if (declared > config.maxBodyBytes) {
        return answer(connection, state, method, url, protocol->errorAnswer(413, error_code::kBodyTooLarge));
      }
      return takeBudgetLater(connection, state, method, url, bodyBytes);
    }
    ProtocolAnswer refusal;
    if (refusedByLimit(state, &refusal)) {
      return answer(connection, state, method, url, refusal);
    }
    // Refused before any of the body is read, so a large upload costs nothing.
    if (declared > config.maxBodyBytes) {
      return answer(connection, state, method, url, protocol->errorAnswer(413, error_code::kBodyTooLarge));
    }
    watchdog->headersArrived(connection, bodyBytes);
    return MHD_YES;
  }

  MHD_Result onRequest(MHD_Connection* connection, const char* url, const char* method, const char* version,
                       const char* uploadData, std::size_t* uploadSize, void** context) {
    auto* state = static_cast<RequestState*>(*context);
    if (!state) return MHD_NO;  // made by onRequestLine for every request
    if (!state->checked) {
      state->checked = true;
      return checkHeaders(connection, *state, url, method, version);
    }
    // A connection suspended while its headers were being handled is called for them again once
    // resumed: a refusal is answered there, before any of the body is read.
    if (state->budgetResumed && *uploadSize == 0) {
      state->budgetResumed = false;
      if (state->budgetRefusal) {
        return answer(connection, *state, method, url,
                      std::exchange(state->budgetRefusal, std::nullopt).value());
      }
      return MHD_YES;
    }
    state->budgetResumed = false;
    if (state->answered) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      // A body without a length is refused once it is known to be too large; it is read to its end
      // (up to a bound, after which the connection is dropped) so that the answer can be sent.
      if (state->budgetRefusal || state->discarded > 0 ||
          state->body.size() + *uploadSize > config.maxBodyBytes) {
        state->discarded += *uploadSize;
        *uploadSize = 0;
        return state->discarded > kMaxDiscardedBytes ? MHD_NO : MHD_YES;
      }
      state->body.append(uploadData, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    watchdog->bodyArrived(connection);
    if (state->budgetRefusal) return answer(connection, *state, method, url, *state->budgetRefusal);
    if (state->discarded > 0) {
      return answer(connection, *state, method, url, protocol->errorAnswer(413, error_code::kBodyTooLarge));
    }
    if (state->waiting) {
      // Resumed by a stop before its work answered: nothing to say, the connection ends.
      if (!state->later) return MHD_NO;
      return answer(connection, *state, method, url, *state->later);
    }
    // A connection whose answers wait in the kernel above the cap (a peer that sends requests and
    // does not read) is not read further: its request waits, suspended, until they drain, and the
    // connection ends at the drain deadline.
    if (state->held) {
      state->held = false;
      if (watchdog->wasShutDown(connection)) return MHD_NO;
    } else if (watchdog->backlogged(connection) && suspendHeld(connection, *state)) {
      return MHD_YES;
    }
    if (state->route && state->route->forOperators) return answerOperator(connection, *state, method, url);
    // Password hashes, and version checks on a store that answers later, do not hold this thread:
    // the connection is suspended and resumed with the answer.
    auto suspend = [&] {
      state->waiting = true;
      Impl::suspend(connection);
    };
    auto resume = [this, connection, state](ProtocolAnswer reply) {
      Impl::resume(connection, [&] {
        settleRedeem(*state, reply);
        state->later = std::move(reply);
      });
    };
    ProtocolAnswer reply;
    StoreDeadline bound(storeDeadline(*state));
    if (protocol->dispatch({method, url, state->body}, suspend, resume, &reply) ==
        Protocol::Dispatch::later) {
      return MHD_YES;
    }
    // On a store whose budgets wait for a database the token goes back on the store's threads, and
    // the answer waits for it, so that the address's next request finds it back.
    if (owesGiveBack(*state, reply) && storage->budgetsLater()) {
      auto answerLater = [this, connection, state, reply](StoreStatus) {
        Impl::resume(connection, [&] { state->later = reply; });
      };
      if (storage->giveBackAddressTokenLater("redeem", limitKey(*state), redeemRule(), answerLater,
                                             suspend)) {
        return MHD_YES;
      }
      // As many budget statements wait as the store lets: the address keeps one token fewer until
      // its budget refills, rather than a request thread waiting for the database.
      return answer(connection, *state, method, url, reply);
    }
    settleRedeem(*state, reply);
    return answer(connection, *state, method, url, reply);
  }

  static MHD_Result dispatch(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, std::size_t* uploadSize, void** context) {
    return static_cast<Impl*>(self)->onRequest(connection, url, method, version ? version : "", uploadData,
                                               uploadSize, context);
  }

  // The request line has arrived: the request's state starts here, with the target as sent.
  static void* onRequestLine(void* self, const char* uri, MHD_Connection* connection) {
    auto* impl = static_cast<Impl*>(self);
    auto* state = new RequestState;
    state->rawTarget = uri ? uri : "";
    impl->inFlight.fetch_add(1);
    if (connection) impl->watchdog->requestBegan(connection);
    return state;
  }

  static void completed(void* self, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode how) {
    auto* impl = static_cast<Impl*>(self);
    impl->watchdog->answered(connection);
    auto* state = static_cast<RequestState*>(*context);
    if (!state) return;
    if (state->checked) {
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT,
                                impl->config.connectionTimeoutSeconds);
    }
    impl->writeAccessLine(*state, how);
    delete state;
    *context = nullptr;
    impl->inFlight.fetch_sub(1);
  }

  static void connectionEvent(void* self, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      std::string peer = peerAddress(connection);
      *socketContext = new GateTicket{peer, impl->proxies.trusts(peer)};
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info) impl->watchdog->opened(connection, info->connect_fd);
      // A connection comes with its first request's header block already in (the acceptor waits
      // for it), so it is not idle: the library's idle timeout must not close it while the thread
      // that will read it is busy with another request. The watchdog's deadlines bound it; the idle
      // timeout applies between requests (see completed).
      MHD_set_connection_option(connection, MHD_CONNECTION_OPTION_TIMEOUT, 0u);
    } else {
      impl->watchdog->closed(connection);
      auto* ticket = static_cast<GateTicket*>(*socketContext);
      if (ticket) impl->gate->release(ticket->address, ticket->exempt);
      delete ticket;
      *socketContext = nullptr;
    }
  }

  // A request refused by the acceptor, before the library saw it: a whole, well-formed answer
  // that closes the connection.
  std::string refusal(int status, const std::string& client) {
    int code = status == 501 ? error_code::kUnsupportedCoding : error_code::kBadRequest;
    ProtocolAnswer reply = protocol->errorAnswer(status, code);
    std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
                       "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       std::to_string(reply.body->size()) + "\r\nConnection: close\r\n\r\n" + *reply.body;
    metrics->countRequest("other", status, 0);
    accessLog.write({client, "-", "-", status, code, 0, reply.body->size(), 0});
    return text;
  }

  // The metrics listener's connections get the same kernel send buffer as the game's.
  static void metricsConnectionEvent(void* self, MHD_Connection* connection, void**,
                                     MHD_ConnectionNotificationCode code) {
    if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) limitSendBuffer(info->connect_fd, static_cast<Impl*>(self)->config.sendBufferBytes);
  }

  static MHD_Result dispatchMetrics(void* self, MHD_Connection* connection, const char* url,
                                    const char* method, const char*, const char*, std::size_t* uploadSize,
                                    void** context) {
    if (!*context) {  // headers only: answer once the (empty) body is in
      *context = self;
      return MHD_YES;
    }
    *uploadSize = 0;
    auto* impl = static_cast<Impl*>(self);
    if (std::strcmp(url, "/metrics") != 0) return answerText(connection, 404, "not found\n", "text/plain");
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0) {
      return answerText(connection, 405, "method not allowed\n", "text/plain", "GET, HEAD");
    }
    return answerText(connection, 200, impl->metrics->render(), kMetricsType);
  }

  void registerGauges() {
    metrics->setGauge("velmora_open_connections", "Connections holding a slot.",
                      [this] { return double(gate->open()); });
    metrics->setGauge("velmora_connections_awaiting_headers",
                      "Connections whose first header block has not arrived.",
                      [this] { return double(acceptor->waiting()); });
    metrics->setGauge("velmora_requests_in_flight", "Requests begun and not yet finished.",
                      [this] { return double(inFlight.load()); });
    metrics->setGauge("velmora_password_hash_queue", "Transfer exchanges waiting for a hash thread.",
                      [this] { return double(protocol->hashesWaiting()); });
    metrics->setGauge("velmora_transfer_budget_queue",
                      "Address budget statements waiting for the store's threads or running (PostgreSQL).",
                      [this] { return double(storage->budgetsWaiting()); });
    metrics->setGauge("velmora_signup_queue", "Sign-ups waiting for the store's next commit (SQLite).",
                      [this] { return double(storage->createsWaiting()); });
    metrics->setCounter("velmora_signup_commits_total", "Transactions that committed sign-ups (SQLite).",
                        [this] { return double(storage->signupCommits()); });
    metrics->setCounter("velmora_store_retries_total",
                        "Reads run again after the database dropped their connection.",
                        [this] { return double(storage->retries()); });
  }

  bool startMetrics(std::string* error) {
    if (config.metricsAddress.empty()) return true;
    sockaddr_storage addr;
    if (!socketAddress(config.metricsAddress, config.metricsPort, &addr, error)) return false;
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
    if (addr.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    metricsDaemon =
        MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::dispatchMetrics, this, MHD_OPTION_SOCK_ADDR,
                         reinterpret_cast<sockaddr*>(&addr), MHD_OPTION_CONNECTION_LIMIT, 64u,
                         MHD_OPTION_CONNECTION_TIMEOUT, 10u, MHD_OPTION_NOTIFY_CONNECTION,
                         &Impl::metricsConnectionEvent, this, MHD_OPTION_END);
    if (!metricsDaemon) {
      *error = "cannot listen for metrics on " + config.metricsAddress + ":" +
               std::to_string(config.metricsPort) + ": " + std::strerror(errno);
      return false;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(metricsDaemon, MHD_DAEMON_INFO_BIND_PORT);
    boundMetricsPort = info ? info->port : config.metricsPort;
    return true;
  }

  bool startDaemon(std::string* error) {
    sockaddr_storage addr;
    if (!socketAddress(config.listenAddress, config.port, &addr, error)) return false;
    ConnectionAcceptor::Hooks hooks;
    hooks.handOver = [this](int fd, const sockaddr* peer, socklen_t length) {
      return MHD_add_connection(daemon, fd, peer, length) == MHD_YES;
    };
    hooks.refusal = [this](int status, const std::string& client) { return refusal(status, client); };
    hooks.refused = [this](const char* limit) { metrics->countRefusal(limit); };
    auto headerDeadline =
        std::chrono::seconds(std::min(config.headerDeadlineSeconds, config.requestDeadlineSeconds));
    acceptor = std::make_unique<ConnectionAcceptor>(*gate, proxies, headerDeadline, std::move(hooks));
    acceptor->setSendBuffer(config.sendBufferBytes);
    std::string why;
    if (!acceptor->listen(reinterpret_cast<sockaddr*>(&addr), lengthOf(addr), &why)) {
      *error = "cannot listen on " + config.listenAddress +
               (config.port ? ":" + std::to_string(config.port) : std::string(" (any free port)")) + ": " +
               why;
      return false;
    }
    boundPort = acceptor->port();
    healthResponse = MHD_create_response_from_buffer(std::strlen(kHealthBody), const_cast<char*>(kHealthBody),
                                                     MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(healthResponse, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    unsigned threads = threadCount();
    // The acceptor owns the listening socket and hands each connection over once its first
    // header block has arrived and passed the screen.
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ERROR_LOG | MHD_USE_NO_LISTEN_SOCKET;
    if (addr.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::dispatch, this, MHD_OPTION_EXTERNAL_LOGGER, &libraryLog, nullptr,
        MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_TIMEOUT, config.connectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, config.maxConnections + kLibrarySlotMargin,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(16 * 1024), MHD_OPTION_NOTIFY_COMPLETED,
        &Impl::completed, this, MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionEvent, this,
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this, MHD_OPTION_END);
    if (!daemon) {
      *error = std::string("cannot start the HTTP daemon: ") + std::strerror(errno);
      return false;
    }
    if (!startMetrics(error)) return false;
    watchdog->start();
    draining.store(false);
    resuming.store(true);
    acceptor->start();
    return true;
  }

  // New connections are refused from the first moment; the connections already taken are served
  // for up to kDrainLimit: those still sending their header block are handed over when it has
  // come, every request is answered (and its connection closed), then every connection is closed.
  // (Quiescing the library instead would race with its epoll workers.)
  void stopDaemon() {
    if (daemon && acceptor) {
      draining.store(true);
      acceptor->stopListening();
      const auto deadline = Clock::now() + kDrainLimit;
      while (Clock::now() < deadline && (inFlight.load() > 0 || acceptor->waiting() > 0 ||
                                         Clock::now() - acceptor->lastHandedOver() < kHandOverGrace)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    if (acceptor) acceptor->stop();
    if (metricsDaemon) MHD_stop_daemon(metricsDaemon);
    metricsDaemon = nullptr;
    if (!daemon) return;
    // Before the library: the watchdog's thread resumes held connections, which must not race
    // with the library closing them.
    resumeAllForStop();
    watchdog->stop();
    MHD_stop_daemon(daemon);
    daemon = nullptr;
  }
};

GameServer::GameServer(ServerConfig config) : impl_(std::make_unique<Impl>()) { impl_->config = std::move(config); }

GameServer::~GameServer() { stop(); }

bool GameServer::start(std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (impl_->daemon) return true;
  Impl& s = *impl_;
  for (const std::string& cidr : s.config.trustedProxies) {
    if (!s.proxies.add(cidr)) {
      *error = "not a CIDR block for a trusted proxy: " + cidr;
      return false;
    }
  }
  if (!s.openStore(error)) return false;
  auto secretPath = s.config.secretFile.empty() ? s.config.dataDir / "secret" : s.config.secretFile;
  auto secret = loadOrCreateSecret(secretPath, error);
  if (!secret) return false;
  if (!s.accessLog.open(s.config.accessLog, error)) return false;
  std::vector<std::string_view> names;
  for (const Route& route : routes()) names.push_back(route.name);
  s.metrics = std::make_unique<Metrics>(std::move(names));
  using std::chrono::seconds;
  WatchdogDeadlines deadlines;
  deadlines.request = seconds(s.config.requestDeadlineSeconds);
  deadlines.headers = seconds(std::min(s.config.headerDeadlineSeconds, s.config.requestDeadlineSeconds));
  deadlines.idle = seconds(s.config.connectionTimeoutSeconds + s.config.headerDeadlineSeconds);
  deadlines.minBodyBytesPerSecond = s.config.minBodyBytesPerSecond;
  deadlines.drain = seconds(s.config.drainDeadlineSeconds);
  deadlines.unsentCap = s.config.unsentAnswerCap;
  s.watchdog = std::make_unique<ConnectionWatchdog>(deadlines);
  s.watchdog->onExpired([&s](const char* limit) { s.metrics->countRefusal(limit); });
  s.watchdog->onRelease([&s](const void* connection, bool) {
    s.resume(static_cast<MHD_Connection*>(const_cast<void*>(connection)), [] {});
  });
  ConnectionLimits limits;
  limits.total = s.config.maxConnections;
  limits.perAddress = s.config.connectionsPerAddress;
  limits.perPrefix = s.config.connectionsPerPrefix;
  limits.reserved = std::min(s.config.reservedConnections, s.config.maxConnections);
  s.gate = std::make_unique<ConnectionGate>(limits);
  s.signups = std::make_unique<RateLimiter>(s.config.signupsPerMinute, s.config.signupBurst);
  TransferSettings transfers;
  transfers.kdfIterations = s.config.transferKdfIterations;
  transfers.hashThreads = s.config.hashThreads;
  transfers.hashQueue = s.config.hashQueue;
  transfers.hashesPerSecond = s.config.hashesPerSecond;
  transfers.unknownCodesPerSecond = s.config.unknownCodesPerSecond;
  transfers.beforeHash = s.config.beforeHash;
  transfers.afterRedeemCommit = s.config.afterRedeemCommit;
  if (s.config.limitClock) transfers.hashClock = [&s] { return s.budgetNow(); };
  s.protocol = std::make_unique<Protocol>(*s.storage, std::move(*secret),
                                          AdSettings{s.config.defaultFrequency, s.config.movieRewardPer}, transfers);
  s.registerGauges();
  SweepSettings sweep;
  sweep.interval = std::chrono::milliseconds(s.config.sweepIntervalMs);
  sweep.keepEndedTransferSeconds = transfers.keepEndedSeconds;
  sweep.keepUnregisteredSeconds = std::int64_t(s.config.unregisteredKeepDays) * 24 * 3600;
  if (s.config.limitClock) sweep.budgetClock = [&s] { return s.budgetNow(); };
  s.sweeper = std::make_unique<StoreSweeper>(*s.storage, std::move(sweep));
  s.sweeper->start();
  if (s.startDaemon(error)) return true;
  s.stopDaemon();
  s.acceptor.reset();
  return false;
}

void GameServer::stop() {
  if (!impl_) return;
  impl_->stopDaemon();
  impl_->acceptor.reset();
  if (impl_->healthResponse) MHD_destroy_response(impl_->healthResponse);
  impl_->healthResponse = nullptr;
  // The hashes under way finish while the store is still open.
  if (impl_->protocol) impl_->protocol->stopHashing();
  impl_->sweeper.reset();
  // The store first: its lookup threads finish their last answers through the protocol.
  impl_->storage.reset();
  impl_->protocol.reset();
}

bool GameServer::reopenAccessLog(std::string* error) {
  if (!impl_->daemon) return false;
  return impl_->accessLog.reopen(impl_->config.accessLog, error);
}

bool GameServer::isRunning() const { return impl_->daemon != nullptr; }

std::uint16_t GameServer::port() const { return impl_->boundPort; }

std::uint16_t GameServer::metricsPort() const { return impl_->boundMetricsPort; }

std::string GameServer::baseUrl() const {
  const std::string& host = impl_->config.listenAddress;
  bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port()) + "/";
}

}  // namespace velmora::server
