// Accepts the server's connections and holds each until its first request's header block has
// arrived, before the HTTP library sees it:
// - the connection gate decides at once whether the client may have a slot (a refused one is
//   closed without reading);
// - the header block must arrive within the header deadline, or the connection is closed; a
//   client trickling bytes costs a few bytes of bookkeeping here, not a request buffer;
// - the block is screened as it arrived (screenHeaderBlock): framing that the library would read
//   one way and a proxy another is answered 400 (or 501) here, well formed, and the connection
//   closed, so nothing after it is read as a second request.
// Only then is the socket handed over, its bytes still unread. Runs one thread with its own epoll.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <unordered_map>

#include "connection_gate.h"
#include "trusted_proxies.h"

namespace velmora::server {

class ConnectionAcceptor {
 public:
  using Clock = std::chrono::steady_clock;
  struct Hooks {
    // Takes the socket (the library's MHD_add_connection); it closes it when it cannot.
    std::function<bool(int fd, const sockaddr* addr, socklen_t length)> handOver;
    // The whole answer (status line, headers, body) for a refused request.
    std::function<std::string(int status, const std::string& client)> refusal;
    // A connection refused or closed here, named for metrics ("connections_per_prefix",
    // "header_deadline", "framing", ...).
    std::function<void(const char* limit)> refused;
  };

  ConnectionAcceptor(ConnectionGate& gate, const TrustedProxies& proxies,
                     std::chrono::milliseconds headerDeadline, Hooks hooks);
  ~ConnectionAcceptor();
  ConnectionAcceptor(const ConnectionAcceptor&) = delete;
  ConnectionAcceptor& operator=(const ConnectionAcceptor&) = delete;

  // Binds and listens on `addr`; false with *error (the system's reason) when it cannot.
  bool listen(const sockaddr* addr, socklen_t length, std::string* error);
  std::uint16_t port() const { return port_; }
  // The kernel send buffer (SO_SNDBUF) of every connection accepted from now on; 0 leaves it to
  // the system (which grows it up to its own maximum for a peer that does not read).
  void setSendBuffer(std::size_t bytes) { sendBuffer_ = bytes; }
  void start();
  // Stops taking connections: those waiting in the listening socket's backlog are taken, then the
  // socket is closed, so that every later attempt is refused (a balancer then tries another
  // instance; nothing was sent to this one). The connections already taken go on as before: each
  // is handed over once its header block has come, or closed at its deadline. Returns once the
  // socket is closed.
  void stopListening();
  // Stops accepting and closes the connections still waiting for their headers.
  void stop();
  // When a connection was last handed to the library (the clock's epoch when none was).
  Clock::time_point lastHandedOver() const { return Clock::time_point(Clock::duration(lastHandedOver_.load())); }
  // Connections waiting for their header block.
  std::size_t waiting() const { return waitingCount_.load(); }

 private:
  struct Waiting {
    sockaddr_storage addr;
    socklen_t length;
    std::string address;
    bool exempt;
    std::uint64_t serial;
  };
  void run();
  void acceptAll();
  // `peerDone`: the peer closed or reset its side.
  void onReadable(int fd, bool peerDone);
  void close(int fd, const char* limit);
  void expire(Clock::time_point now);

  ConnectionGate& gate_;
  const TrustedProxies& proxies_;
  std::chrono::milliseconds headerDeadline_;
  Hooks hooks_;
  int listenFd_ = -1;
  int epollFd_ = -1;
  int wakeFd_ = -1;
  std::uint16_t port_ = 0;
  std::size_t sendBuffer_ = 0;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> closeListener_{false};  // asked by stopListening, done by the thread
  std::atomic<bool> listening_{false};
  std::atomic<Clock::duration::rep> lastHandedOver_{0};
  std::atomic<std::size_t> waitingCount_{0};
  std::uint64_t serial_ = 0;
  std::unordered_map<int, Waiting> waiting_;
  // Deadlines in the order the connections came, which is also their order in time.
  std::deque<std::pair<Clock::time_point, std::pair<int, std::uint64_t>>> deadlines_;
};

// Sets the socket's kernel send buffer to `bytes` (the system doubles it for its bookkeeping and
// no longer grows it); 0 does nothing.
void limitSendBuffer(int fd, std::size_t bytes);

// The numeric text of a socket address ("127.0.0.1", "2001:db8::1"); "-" when it is neither.
std::string addressText(const sockaddr* addr);

}  // namespace velmora::server
