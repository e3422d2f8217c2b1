/*
 * Drives one blocking IPv4 socket by hand: the constructor binds and connects, and the descriptor
 * it leaves, or -1, is the state the other calls check before touching the network. The timed
 * calls work against a steady-clock deadline and recompute what is left before each poll, so
 * trickling bytes cannot stretch the limit. Reading consumes: bytes that closedWithin takes are
 * gone for a later readUntil. rawStatus chains connect, send and readAll into one exchange.
 */
#include "server/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace velmora::testing {

RawConnection::RawConnection(std::uint16_t port, const char* source) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  // The port in `from` stays 0, so the kernel picks a free one; binding before connecting is what
  // fixes the source address.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t RawConnection::localPort() const {
  sockaddr_in self{};
  socklen_t length = sizeof self;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&self), &length) != 0) return 0;
  return ntohs(self.sin_port);
}

bool RawConnection::resetWithin(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // POLLIN is not asked for: answers waiting unread must not wake this.
    pollfd p{fd_, POLLRDHUP, 0};
    // poll reports POLLERR and POLLHUP unasked, so a reset ends the wait early; otherwise SO_ERROR
    // is looked at again after 20 ms at most.
    if (::poll(&p, 1, int(std::min<long long>(left.count(), 20))) < 0) return false;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == ECONNRESET) return true;
  }
  return false;
}

bool RawConnection::send(const std::string& bytes) {
  std::size_t done = 0;
  while (fd_ >= 0 && done < bytes.size()) {
    // The kernel may take only part of the bytes, hence the offset. MSG_NOSIGNAL makes a closed
    // peer an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return fd_ >= 0;
}

std::string RawConnection::readAll(std::chrono::milliseconds limit) { return readUntil({}, limit); }

std::string RawConnection::readUntil(const std::string& last, std::chrono::milliseconds limit) {
  std::string out;
  auto end = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    out.append(buffer, std::size_t(n));
    // Compares the end of everything gathered, not of the last chunk, so a "\r\n\r\n" that arrives
    // as two halves is still found.
    if (!last.empty() && out.size() >= last.size() &&
        out.compare(out.size() - last.size(), last.size(), last) == 0)
      break;
  }
  return out;
}

bool RawConnection::closedWithin(std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return false;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative result an error such as a reset; both count as closed.
    if (n <= 0) return true;
  }
  return false;
}

int rawStatus(std::uint16_t port, const std::string& request, const char* source) {
  RawConnection c(port, source);
  if (!c.send(request)) return 0;
  std::string answer = c.readAll(std::chrono::seconds(5));
  // "HTTP/1.1 200 OK"
  if (answer.size() < 12 || answer.compare(0, 5, "HTTP/") != 0) return 0;
  // "HTTP/1.1 " is nine characters, so atoi starts at "200" and stops at the space after it.
  return std::atoi(answer.c_str() + 9);
}

}  // namespace velmora::testing
