// The server's listening socket and the thread that accepts from it. Accepted connections are
// handed to the HTTP library (MHD_add_connection), which serves them; the listener itself only
// takes them in. Keeping the socket outside the library lets a stopping server refuse new
// connections at once while the library still serves the ones it has: the library's own way to
// stop listening (MHD_quiesce_daemon) races with its epoll threads and can abort the process.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace velmora::server {

class Listener {
 public:
  using Clock = std::chrono::steady_clock;
  // Takes an accepted, non-blocking socket and its peer's address; owns the socket from then on.
  using Take = std::function<void(int fd, const sockaddr* peer, socklen_t peerLength)>;

  Listener() = default;
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds `address` and listens; false with *error (the system's reason) when it cannot.
  bool open(const sockaddr_storage& address, std::string* error);
  // The bound port (the one picked when the address asked for port 0).
  std::uint16_t port() const { return port_; }

  // Starts accepting on a thread of its own; every connection goes to `take`.
  void start(Take take);
  // Stops accepting: the connections already waiting in the backlog are taken, then the socket is
  // closed, so that every later connection attempt is refused (a balancer then tries another
  // instance; nothing was sent to this one). Idempotent.
  void close();

  // When the last connection was accepted (the epoch of Clock when none was).
  Clock::time_point lastAccepted() const { return Clock::time_point(Clock::duration(lastAccepted_.load())); }

 private:
  void run();
  void acceptWaiting();

  int fd_ = -1;
  int wake_ = -1;  // an eventfd that ends the accept thread's wait
  std::uint16_t port_ = 0;
  Take take_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<Clock::duration::rep> lastAccepted_{0};
};

}  // namespace velmora::server
