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
#include "connection_watchdog.h"
#include "listener.h"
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
// How long a stopping server goes on answering the requests it has taken.
constexpr auto kDrainLimit = std::chrono::seconds(5);
// How long a connection accepted just before the stop has to send its request's first line.
constexpr auto kFirstRequestGrace = std::chrono::milliseconds(50);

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
  std::atomic<bool> draining{false};  // stopping: answers close their connections
  Listener listener;
  std::unique_ptr<ConnectionWatchdog> watchdog;
  std::unique_ptr<RateLimiter> signups;
  std::unique_ptr<RateLimiter> transferIssues;
  std::unique_ptr<RateLimiter> transferFailures;

  Clock::time_point limitNow() const { return config.limitClock ? config.limitClock() : Clock::now(); }

  // The per-address limits, checked when the headers have arrived, before any of the body is read:
  // a refused request costs neither the store nor a password hash. True (with *errorCode) when the
  // request is refused.
  bool refusedByLimit(MHD_Connection* connection, const char* url, int* errorCode) {
    RateLimiter* limiter = nullptr;
    bool takesToken = true;
    if (std::strcmp(url, "/entry/pre_entry") == 0) {
      limiter = signups.get();
      *errorCode = error_code::kTooManySignups;
    } else if (std::strcmp(url, "/transfer/issue") == 0) {
      // Each issue hashes its password with the slow key derivation.
      limiter = transferIssues.get();
      *errorCode = error_code::kTooManyTransferIssues;
    } else if (std::strcmp(url, "/transfer/redeem") == 0) {
      // Only failures take a token (see onRequest); an address that has none left is refused.
      limiter = transferFailures.get();
      takesToken = false;
      *errorCode = error_code::kTooManyTransferFailures;
    }
    if (!limiter) return false;
    std::string address = clientAddress(connection);
    return takesToken ? !limiter->allow(address, limitNow()) : !limiter->wouldAllow(address, limitNow());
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

  // A stopping server ends each kept-alive connection after its answer, so that its clients take
  // their next request elsewhere rather than to a server about to close the connection.
  void closeWhileDraining(MHD_Response* response) const {
    if (draining.load()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }

  MHD_Result answer(MHD_Connection* connection, RequestState& state, const char* method, const char* url,
                    const ProtocolAnswer& reply) {
    state.answered = true;
    MHD_Response* response = MHD_create_response_from_buffer(reply.body->size(),
                                                              const_cast<char*>(reply.body->data()),
                                                              MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    closeWhileDraining(response);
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
      int limitCode = 0;
      if (refusedByLimit(connection, url, &limitCode)) {
        return answer(connection, *state, method, url, protocol->errorAnswer(429, limitCode));
      }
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
      MHD_Result queued = MHD_NO;
      if (draining.load()) {
        MHD_Response* closing = MHD_create_response_from_buffer(std::strlen(kHealthBody), const_cast<char*>(kHealthBody),
                                                                MHD_RESPMEM_PERSISTENT);
        MHD_add_response_header(closing, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
        closeWhileDraining(closing);
        queued = MHD_queue_response(connection, MHD_HTTP_OK, closing);
        MHD_destroy_response(closing);
      } else {
        queued = MHD_queue_response(connection, MHD_HTTP_OK, healthResponse);
      }
      log(connection, *state, method, url, 200, 0, std::strlen(kHealthBody));
      return queued;
    }
    // A store that answers later takes version checks without holding this thread while the
    // database works, so that many requests share one round trip.
    auto suspend = [&] {
      state->waiting = true;
      MHD_suspend_connection(connection);
    };
    auto resume = [this, connection, state](ProtocolAnswer reply) {
      if (!resuming.load()) return;
      state->later = std::move(reply);
      MHD_resume_connection(connection);
    };
    if (protocol->handleLater({method, url, state->body}, suspend, resume)) return MHD_YES;
    ProtocolAnswer reply = protocol->handle({method, url, state->body});
    // Guessing codes or passwords costs the address a token; a right one costs nothing.
    if (reply.errorCode == error_code::kTransferCodeUnknown || reply.errorCode == error_code::kTransferWrongPassword) {
      transferFailures->allow(clientAddress(connection), limitNow());
    }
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
    std::string why;
    if (!listener.open(addr, &why)) {
      *error = "cannot listen on " + config.listenAddress +
               (config.port ? ":" + std::to_string(config.port) : std::string(" (any free port)")) + ": " + why;
      return false;
    }
    healthResponse = MHD_create_response_from_buffer(std::strlen(kHealthBody), const_cast<char*>(kHealthBody),
                                                     MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(healthResponse, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain");
    unsigned threads = threadCount();
    // The listener accepts; the library serves what it is handed (see listener.h).
    unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG |
                     MHD_USE_NO_LISTEN_SOCKET;
    daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Impl::dispatch, this,
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_CONNECTION_TIMEOUT, config.connectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, 4096u,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, config.connectionsPerAddress,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, std::size_t(16 * 1024),
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionEvent, this,
        MHD_OPTION_URI_LOG_CALLBACK, &Impl::onRequestLine, this,
        MHD_OPTION_END);
    if (!daemon) {
      int reason = errno;
      *error = std::string("the HTTP library does not start") + (reason ? std::string(": ") + std::strerror(reason) : "");
      listener.close();
      return false;
    }
    watchdog->start();
    draining.store(false);
    resuming.store(true);
    boundPort = listener.port();
    // The library closes a connection it cannot take (its connection limits) itself.
    listener.start([this](int fd, const sockaddr* peer, socklen_t length) { MHD_add_connection(daemon, fd, peer, length); });
    return true;
  }

  void stopDaemon() {
    if (!daemon) return;
    // New connections are refused from here on; every request already taken is answered (each
    // answer now closes its connection) for up to kDrainLimit, then every connection is closed. A
    // connection accepted just before has a moment to send its request line before the server
    // counts it as idle.
    draining.store(true);
    listener.close();
    const auto deadline = Clock::now() + kDrainLimit;
    while (Clock::now() < deadline &&
           (inFlight.load() > 0 || Clock::now() - listener.lastAccepted() < kFirstRequestGrace)) {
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
  s.transferIssues = std::make_unique<RateLimiter>(s.config.transferIssuesPerMinute, s.config.transferIssueBurst);
  s.transferFailures =
      std::make_unique<RateLimiter>(s.config.transferFailuresPerMinute, s.config.transferFailureBurst);
  TransferSettings transfers;
  transfers.kdfIterations = s.config.transferKdfIterations;
  s.protocol = std::make_unique<Protocol>(*s.storage, std::move(*secret),
                                          AdSettings{s.config.defaultFrequency, s.config.movieRewardPer}, transfers);
  return s.startDaemon(error);
}

void GameServer::stop() {
  if (!impl_) return;
  impl_->stopDaemon();
  if (impl_->healthResponse) MHD_destroy_response(impl_->healthResponse);
  impl_->healthResponse = nullptr;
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
