/*
 * Opens a non-blocking listening socket, accepts from it on one thread and passes each accepted
 * descriptor to the callback. The calls go open, start, close. Between connections the thread
 * sleeps in poll on the socket and an eventfd; close sets the stop flag, writes to the eventfd and
 * joins the thread, then empties the backlog on the caller's own thread.
 */
#include "listener.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora::server {

Listener::~Listener() { close(); }

bool Listener::open(const sockaddr_storage& address, std::string* error) {
  stopping_.store(false);
  const socklen_t length = address.ss_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  fd_ = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  // A restarted server binds its port again at once, while connections of the one before linger.
  if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      (address.ss_family == AF_INET6 && ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) ||
      ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd_, 1024) != 0) {
    *error = std::strerror(errno);
    // The reason is copied out first, since this close may change errno.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  // The port is in network byte order: 8080 is stored as bytes 1F 90, which a little-endian
  // machine would read as 36895 without ntohs.
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return true;
}

void Listener::start(Take take) {
  take_ = std::move(take);
  thread_ = std::thread([this] { run(); });
}

void Listener::run() {
  pollfd waits[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
  while (!stopping_.load()) {
    if (::poll(waits, 2, -1) < 0 && errno != EINTR) break;
    if (stopping_.load()) break;
    // After an interrupted poll, revents may be left from an earlier round; an accept on an empty
    // backlog then just gives EAGAIN.
    if (waits[0].revents & POLLIN) acceptWaiting();
  }
}

void Listener::acceptWaiting() {
  while (true) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    int client = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      // EAGAIN: the backlog is empty. Anything else (out of descriptors) is tried again a little
      // later rather than spun on.
      if (errno != EAGAIN && errno != EWOULDBLOCK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return;
    }
    lastAccepted_.store(Clock::now().time_since_epoch().count());
    take_(client, reinterpret_cast<sockaddr*>(&peer), peerLength);
  }
}

void Listener::close() {
  if (fd_ < 0) return;
  stopping_.store(true);
  if (thread_.joinable()) {
    // The eventfd keeps its count, so a thread not yet in poll still wakes at once.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(wake_, &one, sizeof one);
    // Joining before the last accepts keeps take_ from running on two threads at once.
    thread_.join();
    // Connections whose handshake the system completed before now are taken and served.
    acceptWaiting();
  }
  ::close(fd_);
  ::close(wake_);
  // A second close, or the destructor after it, returns at the fd_ check.
  fd_ = wake_ = -1;
}

}  // namespace velmora::server
