#include "connection_acceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <thread>

#include "request_framing.h"

namespace velmora::server {
namespace {

// The library's own per-connection buffer; a longer header block is refused with 431.
constexpr std::size_t kMaxHeaderBlock = 16 * 1024;
// Connections accepted per wake-up before the waiting ones are looked at again.
constexpr int kAcceptBatch = 256;

// Where the header block ends (just past the empty line), or 0 while it has not arrived. A bare
// LF pair ends it too, so that such a block is screened (and refused) rather than waited for.
std::size_t blockEnd(std::string_view bytes) {
  std::size_t crlf = bytes.find("\r\n\r\n");
  std::size_t lf = bytes.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return 0;
  if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf + 2 <= lf)) return crlf + 4;
  return lf + 2;
}

}  // namespace

void limitSendBuffer(int fd, std::size_t bytes) {
  if (bytes == 0) return;
  int size = int(std::min<std::size_t>(bytes, std::size_t(1) << 30));
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

std::string addressText(const sockaddr* addr) {
  char text[INET6_ADDRSTRLEN] = "-";
  if (addr && addr->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr, text, sizeof text);
  } else if (addr && addr->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr, text, sizeof text);
  }
  return text;
}

ConnectionAcceptor::ConnectionAcceptor(ConnectionGate& gate, const TrustedProxies& proxies,
                                       std::chrono::milliseconds headerDeadline, Hooks hooks)
    : gate_(gate), proxies_(proxies), headerDeadline_(headerDeadline), hooks_(std::move(hooks)) {}

ConnectionAcceptor::~ConnectionAcceptor() {
  stop();
  if (listenFd_ >= 0) ::close(listenFd_);
  if (epollFd_ >= 0) ::close(epollFd_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool ConnectionAcceptor::listen(const sockaddr* addr, socklen_t length, std::string* error) {
  listenFd_ = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int on = 1;
  if (listenFd_ >= 0) setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // An IPv6 address means IPv6 only, as it did when the HTTP library listened itself.
  if (listenFd_ >= 0 && addr->sa_family == AF_INET6)
    setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (listenFd_ < 0 || ::bind(listenFd_, addr, length) != 0 || ::listen(listenFd_, 1024) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  sockaddr_storage bound{};
  socklen_t boundLength = sizeof bound;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &boundLength);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  epollFd_ = epoll_create1(EPOLL_CLOEXEC);
  wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  listening_ = true;
  epoll_event listenEvent{EPOLLIN, {}};
  listenEvent.data.fd = listenFd_;
  epoll_event wakeEvent{EPOLLIN, {}};
  wakeEvent.data.fd = wakeFd_;
  if (epollFd_ < 0 || wakeFd_ < 0 || epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &listenEvent) != 0 ||
      epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wakeEvent) != 0) {
    *error = std::strerror(errno);
    return false;
  }
  return true;
}

void ConnectionAcceptor::start() {
  if (thread_.joinable() || listenFd_ < 0) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void ConnectionAcceptor::stopListening() {
  if (!thread_.joinable()) return;
  closeListener_ = true;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  // The thread closes the socket at its next turn, a few milliseconds at most.
  for (int i = 0; i < 1000 && listening_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ConnectionAcceptor::stop() {
  if (!thread_.joinable()) return;
  stopping_ = true;
  std::uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  while (!waiting_.empty()) close(waiting_.begin()->first, nullptr);
  deadlines_.clear();
}

void ConnectionAcceptor::run() {
  epoll_event events[64];
  while (!stopping_) {
    if (closeListener_ && listening_) {
      // What the system accepted before now is taken and served; later attempts are refused.
      acceptAll();
      epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
      ::close(listenFd_);
      listenFd_ = -1;
      listening_ = false;
    }
    int timeout = 100;
    if (!deadlines_.empty()) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadlines_.front().first - Clock::now());
      timeout = int(std::clamp<long long>(left.count() + 1, 0, 100));
    }
    int n = epoll_wait(epollFd_, events, 64, timeout);
    for (int i = 0; i < n && !stopping_; ++i) {
      int fd = events[i].data.fd;
      if (fd == listenFd_) {
        acceptAll();
      } else if (fd == wakeFd_) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto got = ::read(wakeFd_, &count, sizeof count);
      } else {
        onReadable(fd, (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0);
      }
    }
    expire(Clock::now());
  }
}

void ConnectionAcceptor::acceptAll() {
  if (listenFd_ < 0) return;
  for (int i = 0; i < kAcceptBatch; ++i) {
    Waiting w{};
    w.length = sizeof w.addr;
    int fd =
        accept4(listenFd_, reinterpret_cast<sockaddr*>(&w.addr), &w.length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // EAGAIN, or a connection that went away before it was taken
    // Bounds what the kernel holds for a peer that sends requests and never reads its answers.
    limitSendBuffer(fd, sendBuffer_);
    w.address = addressText(reinterpret_cast<sockaddr*>(&w.addr));
    w.exempt = proxies_.trusts(w.address);
    GateVerdict verdict = gate_.admit(w.address, w.exempt);
    if (verdict != GateVerdict::admitted) {
      ::close(fd);
      if (hooks_.refused) hooks_.refused(gateVerdictName(verdict));
      continue;
    }
    // Edge-triggered: a peeked byte stays in the socket, so only new bytes should wake us.
    epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLET, {}};
    event.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) {
      ::close(fd);
      gate_.release(w.address, w.exempt);
      continue;
    }
    w.serial = ++serial_;
    deadlines_.push_back({Clock::now() + headerDeadline_, {fd, w.serial}});
    waiting_.emplace(fd, std::move(w));
    waitingCount_.store(waiting_.size());
    onReadable(fd, false);  // the request often came with the connection
  }
}

void ConnectionAcceptor::onReadable(int fd, bool peerDone) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  static thread_local char buffer[kMaxHeaderBlock];
  ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_PEEK);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) return close(fd, nullptr);  // the client went away
  std::string_view bytes(buffer, std::size_t(n));
  std::size_t end = blockEnd(bytes);
  if (end == 0 && bytes.size() < sizeof buffer) {
    // The peeked bytes stay in the socket, so a closed peer shows as an event, not as a read of 0.
    if (peerDone) close(fd, nullptr);
    return;  // more to come
  }
  BlockVerdict verdict =
      end == 0 ? BlockVerdict{431, "header block too large"} : screenHeaderBlock(bytes.substr(0, end));
  if (verdict.status != 0) {
    // Read what came, so that closing does not reset the connection before the answer is read,
    // answer, and close: nothing after the refused block is ever parsed.
    [[maybe_unused]] auto taken = ::recv(fd, buffer, std::size_t(n), 0);
    std::string answer = hooks_.refusal ? hooks_.refusal(verdict.status, it->second.address) : std::string();
    [[maybe_unused]] auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    return close(fd, "framing");
  }
  Waiting w = std::move(it->second);
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  waiting_.erase(it);
  waitingCount_.store(waiting_.size());
  lastHandedOver_.store(Clock::now().time_since_epoch().count());
  if (!hooks_.handOver(fd, reinterpret_cast<sockaddr*>(&w.addr), w.length))
    gate_.release(w.address, w.exempt);
}

void ConnectionAcceptor::close(int fd, const char* limit) {
  auto it = waiting_.find(fd);
  if (it == waiting_.end()) return;
  epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  gate_.release(it->second.address, it->second.exempt);
  waiting_.erase(it);
  waitingCount_.store(waiting_.size());
  if (limit && hooks_.refused) hooks_.refused(limit);
}

void ConnectionAcceptor::expire(Clock::time_point now) {
  while (!deadlines_.empty() && deadlines_.front().first <= now) {
    auto [fd, serial] = deadlines_.front().second;
    deadlines_.pop_front();
    auto it = waiting_.find(fd);
    // The socket number may have been handed over or reused since; the serial tells.
    if (it != waiting_.end() && it->second.serial == serial) close(fd, "header_deadline");
  }
}

}  // namespace velmora::server
