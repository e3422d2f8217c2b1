#include "server/game_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "access_log.h"
#include "client_address.h"
#include "connection_watchdog.h"
#include "protocol.h"
#include "rate_limiter.h"
#include "request_framing.h"
#include "secret.h"
#include "storage.h"

namespace velmora::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kHealthBody = "ok\n";
constexpr std::size_t kMaxDiscardedBytes = 1 << 20;

// What one request carries between the library's calls for it. Made when the request line has
// arrived, so that it holds the target exactly as the client sent it.
struct RequestState {
  Clock::time_point start = Clock::now();
  std::string rawTarget;
  bool checked = false;  // the headers were checked (first call of the request handler)
  std::string body;
  std::size_t discarded = 0;  // bytes of a body found too large, read and dropped
  bool answered = false;
  bool waiting = false;                 // suspended while the store looks the member up
  std::optional<ProtocolAnswer> later;  // the answer that resumed it
};

std::string clientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return "-";
  char text[INET6_ADDRSTRLEN] = "-";
  const sockaddr* addr = info->client_addr;
  if (addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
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

}  // namespace

struct GameServer::Impl {
  ServerConfig config;
  std::unique_ptr<Storage> storage;
  std::unique_ptr<Protocol> protocol;
  AccessLog accessLog;
  MHD_Daemon* daemon = nullptr;
  MHD_Response* healthResponse = nullptr;
  std::uint16_t boundPort = 0;
  std::atomic<int> inFlight{0};
  std::atomic<bool> resuming{false};  // suspended requests may be resumed (the daemon runs)
  std::unique_ptr<ConnectionWatchdog> watchdog;
  std::unique_ptr<RateLimiter> signups;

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
  static std::string limitKey(MHD_Connection* connection) {
    return addressGroup(clientAddress(connection), 32, 64);
  }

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
  bool refusedByLimit(MHD_Connection* connection, const char* url, ProtocolAnswer* reply) {
    if (std::strcmp(url, "/entry/pre_entry") == 0) {
      if (signups->allow(limitKey(connection), limitNow())) return false;
      *reply = protocol->errorAnswer(429, error_code::kTooManySignups);
      return true;
    }
    const bool issue = std::strcmp(url, "/transfer/issue") == 0;
    if (!issue && std::strcmp(url, "/transfer/redeem") != 0) return false;
    // An issue always hashes a password; a redeem gives its token back unless it was a guess (see
    // settleRedeem).
    bool taken = false;
    StoreStatus status = storage->takeAddressToken(issue ? "issue" : "redeem", limitKey(connection),
                                                   budgetNow(), issue ? issueRule() : redeemRule(), &taken);
    if (status != StoreStatus::ok) {
      *reply = protocol->errorAnswer(500, error_code::kStoreFailure);
      return true;
    }
    if (taken) return false;
    *reply = issue ? protocol->errorAnswer(429, error_code::kTooManyTransferIssues)
                   : protocol->errorAnswer(429, error_code::kTooManyTransferFailures);
    return true;
  }

  // A redeem that was not a guess (a right code and password, or a refusal that says nothing about
  // codes) gives its address's token back: only guessing costs.
  void settleRedeem(MHD_Connection* connection, const char* url, const ProtocolAnswer& reply) {
    if (std::strcmp(url, "/transfer/redeem") != 0) return;
    if (reply.errorCode == error_code::kTransferCodeUnknown ||
        reply.errorCode == error_code::kTransferWrongPassword) {
      return;
    }
    storage->giveBackAddressToken("redeem", limitKey(connection), redeemRule());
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
    // One connection per request thread: a thread never waits for another's query.
    storage = postgres ? openPostgresStorage(config.store, threadCount(), error)
                       : openSqliteStorage(config.dataDir, error);
    return storage != nullptr;
  }

  bool bindAddress(sockaddr_storage* addr, std::string* error) const {
    std::memset(addr, 0, sizeof *addr);
    auto* v4 = reinterpret_cast<sockaddr_in*>(addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(addr);
    if (inet_pton(AF_INET, config.listenAddress.c_str(), &v4->sin_addr) == 1) {
      v4->sin_family = AF_INET;
      v4->sin_port = htons(config.port);
      return true;
    }
    if (inet_pton(AF_INET6, config.listenAddress.c_str(), &v6->sin6_addr) == 1) {
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(config.port);
      return true;
    }
    *error = "listen address is not a numeric IPv4 or IPv6 address: " + config.listenAddress;
    return false;
  }

  MHD_Result answer(MHD_Connection* connection, RequestState& state, const char* method, const char* url,
                    const ProtocolAnswer& reply) {
    state.answered = true;
    MHD_Response* response = MHD_create_response_from_buffer(reply.body->size(),
                                                              const_cast<char*>(reply.body->data()),
                                                              MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    MHD_Result queued = MHD_queue_response(connection, unsigned(reply.httpStatus), response);
    MHD_destroy_response(response);
    log(connection, state, method, url, reply.httpStatus, reply.errorCode, reply.body->size());
    return queued;
  }

  void log(MHD_Connection* connection, const RequestState& state, const char* method, const char* url,
           int status, int errorCode, std::size_t bytesOut) {
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - state.start).count();
    std::string client = clientAddress(connection);
    accessLog.write({client, method, url, status, errorCode, state.body.size(), bytesOut, micros});
  }

  MHD_Result onRequest(MHD_Connection* connection, const char* url, const char* method, const char* version,
                       const char* uploadData, std::size_t* uploadSize, void** context) {
    auto* state = static_cast<RequestState*>(*context);
    if (!state) return MHD_NO;  // made by onRequestLine for every request
    if (!state->checked) {
      state->checked = true;
      std::string fault = framingFault(version, state->rawTarget, headersOf(connection));
      if (!fault.empty()) return answer(connection, *state, method, url, protocol->errorAnswer(400, error_code::kBadRequest));
      ProtocolAnswer refusal;
      if (refusedByLimit(connection, url, &refusal)) return answer(connection, *state, method, url, refusal);
      const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
      // Refused before any of the body is read, so a large upload costs nothing.
      if (length && std::strtoull(length, nullptr, 10) > config.maxBodyBytes) {
        return answer(connection, *state, method, url, protocol->errorAnswer(413, error_code::kBodyTooLarge));
      }
      return MHD_YES;
    }
    if (state->answered) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      // A body without a length is refused once it is known to be too large; it is read to its end
      // (up to a bound, after which the connection is dropped) so that the answer can be sent.
      if (state->discarded > 0 || state->body.size() + *uploadSize > config.maxBodyBytes) {
        state->discarded += *uploadSize;
        *uploadSize = 0;
        return state->discarded > kMaxDiscardedBytes ? MHD_NO : MHD_YES;
      }
      state->body.append(uploadData, *uploadSize);
      *uploadSize = 0;
      return MHD_YES;
    }
    if (state->discarded > 0) {
      return answer(connection, *state, method, url, protocol->errorAnswer(413, error_code::kBodyTooLarge));
    }
    if (state->waiting) {
      return answer(connection, *state, method, url, *state->later);
    }
    if (std::strcmp(url, "/health") == 0) {
      state->answered = true;
      MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, healthResponse);
      log(connection, *state, method, url, 200, 0, std::strlen(kHealthBody));
      return queued;
    }
    // Password hashes, and version checks on a store that answers later, do not hold this thread:
    // the connection is suspended and resumed with the answer.
    auto suspend = [&] {
      state->waiting = true;
      MHD_suspend_connection(connection);
    };
    std::string path = url;
    auto resume = [this, connection, state, path](ProtocolAnswer reply) {
      if (!resuming.load()) return;
      settleRedeem(connection, path.c_str(), reply);
      state->later = std::move(reply);
      MHD_resume_connection(connection);
    };
    ProtocolAnswer reply;
    if (protocol->dispatch({method, url, state->body}, suspend, resume, &reply) ==
        Protocol::Dispatch::later) {
      return MHD_YES;
    }
    settleRedeem(connection, url, reply);
    return answer(connection, *state, method, url, reply);
  }

  static MHD_Result dispatch(void* self, MHD_Connection* connection, const char* url, const char* method,
                             const char* version, const char* uploadData, std::size_t* uploadSize, void** context) {
    return static_cast<Impl*>(self)->onRequest(connection, url, method, version ? version : "", uploadData,
                                               uploadSize, context);
  }

  // The request line has arrived: the request's state starts here, with the target as sent.
  static void* onRequestLine(void* self, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    state->rawTarget = uri ? uri : "";
    static_cast<Impl*>(self)->inFlight.fetch_add(1);
    return state;
  }

  static void completed(void* self, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    auto* impl = static_cast<Impl*>(self);
    impl->watchdog->answered(connection);
    auto* state = static_cast<RequestState*>(*context);
    if (!state) return;
    delete state;
    *context = nullptr;
    impl->inFlight.fetch_sub(1);
  }

  static void connectionEvent(void* self, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto* impl = static_cast<Impl*>(self);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      if (info) impl->watchdog->opened(connection, info->connect_fd);
    } else {
      impl->watchdog->closed(connection);
    }
  }

  bool startDaemon(std::string* error) {
    sockaddr_storage addr;
    if (!bindAddress(&addr, error)) return false;
    healthResponse = MHD_create_response_from_buffer(std::strlen(kHealthBody), const_cast<char*>(kHealthBody),
                                                     MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(healthResponse, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    unsigned threads = threadCount();
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (addr.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::dispatch, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&addr),
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_TIMEOUT, config.connectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, 4096u,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, config.connectionsPerAddress,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(16 * 1024),
        MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024u,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionEvent, this,
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this,
        MHD_OPTION_END);
    if (!daemon) {
      int why = errno;
      *error = "cannot listen on " + config.listenAddress +
               (config.port ? ":" + std::to_string(config.port) : std::string(" (any free port)")) +
               (why ? std::string(": ") + std::strerror(why) : std::string());
      return false;
    }
    watchdog->start();
    resuming.store(true);
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    boundPort = info ? info->port : config.port;
    return true;
  }

  void stopDaemon() {
    if (!daemon) return;
    // Let the requests being served finish, then close every connection. (Quiescing the daemon
    // first would stop new connections sooner, but races with the epoll workers in this library.)
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (inFlight.load() > 0 && Clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    resuming.store(false);
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    watchdog->stop();
  }
};

GameServer::GameServer(ServerConfig config) : impl_(std::make_unique<Impl>()) { impl_->config = std::move(config); }

GameServer::~GameServer() { stop(); }

bool GameServer::start(std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  if (impl_->daemon) return true;
  Impl& s = *impl_;
  if (!s.openStore(error)) return false;
  auto secretPath = s.config.secretFile.empty() ? s.config.dataDir / "secret" : s.config.secretFile;
  auto secret = loadOrCreateSecret(secretPath, error);
  if (!secret) return false;
  if (!s.accessLog.open(s.config.accessLog, error)) return false;
  s.watchdog = std::make_unique<ConnectionWatchdog>(std::chrono::seconds(s.config.requestDeadlineSeconds));
  s.signups = std::make_unique<RateLimiter>(s.config.signupsPerMinute, s.config.signupBurst);
  TransferSettings transfers;
  transfers.kdfIterations = s.config.transferKdfIterations;
  transfers.hashThreads = s.config.hashThreads;
  transfers.hashQueue = s.config.hashQueue;
  transfers.hashesPerSecond = s.config.hashesPerSecond;
  if (s.config.limitClock) transfers.hashClock = [&s] { return s.budgetNow(); };
  s.protocol = std::make_unique<Protocol>(*s.storage, std::move(*secret),
                                          AdSettings{s.config.defaultFrequency, s.config.movieRewardPer}, transfers);
  return s.startDaemon(error);
}

void GameServer::stop() {
  if (!impl_) return;
  impl_->stopDaemon();
  if (impl_->healthResponse) MHD_destroy_response(impl_->healthResponse);
  impl_->healthResponse = nullptr;
  // The hashes under way finish while the store is still open.
  if (impl_->protocol) impl_->protocol->stopHashing();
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

std::string GameServer::baseUrl() const {
  const std::string& host = impl_->config.listenAddress;
  bool v6 = host.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port()) + "/";
}

}  // namespace velmora::server
