/*
 * Relays HTTP messages between a loopback client and a server, one acceptor thread handing each
 * accepted connection to a worker thread. A worker reads a whole request, fetches the whole answer
 * over a fresh server connection, and only then decides whether to forward or withhold it. The
 * mutex guards the client descriptors, the workers and the recorded bodies, while atomics carry
 * the stop flag and the counters. Descriptors of served clients stay open until the destructor has
 * joined the workers.
 */
#include "dropping_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace velmora::testing {
namespace {

bool sendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part of the bytes, hence the loop; MSG_NOSIGNAL turns a closed peer into
    // an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += std::size_t(n);
  }
  return true;
}

// One whole HTTP message from fd: its header block and the body its Content-Length gives. `buffer`
// keeps what arrived beyond it (a kept-alive client's next request).
std::optional<std::string> readMessage(int fd, std::string& buffer) {
  std::size_t headerEnd;
  while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, std::size_t(n));
  }
  std::size_t length = 0;
  std::string lower = buffer.substr(0, headerEnd);
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The match starts at the line break, so the name counts only at the start of a header line; 17
  // is the length of the searched text. Without the header the length stays 0.
  if (const std::size_t at = lower.find("\r\ncontent-length:"); at != std::string::npos)
    length = std::size_t(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
  // With the blank line found at 100 and a length of 20, the message is 100 + 4 + 20 = 124 bytes.
  const std::size_t total = headerEnd + 4 + length;
  while (buffer.size() < total) {
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return std::nullopt;
    buffer.append(chunk, std::size_t(n));
  }
  std::string message = buffer.substr(0, total);
  buffer.erase(0, total);
  return message;
}

int connectTo(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

}  // namespace

DroppingProxy::DroppingProxy(std::uint16_t serverPort, std::string dropPrefix, int drops, bool keepAlive)
    : serverPort_(serverPort), dropPrefix_(std::move(dropPrefix)), dropsLeft_(drops), keepAlive_(keepAlive) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Port 0 lets the kernel choose, and getsockname reads the choice back. On failure port_ stays 0
  // and no thread starts.
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 64) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { acceptLoop(); });
}

DroppingProxy::~DroppingProxy() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  ::close(listener_);
  {
    std::lock_guard lock(mutex_);
    for (int fd : clients_) ::shutdown(fd, SHUT_RDWR);
  }
  // Joined without the mutex, which a worker may still need to record a dropped body.
  for (std::thread& worker : workers_) worker.join();
  for (int fd : clients_) ::close(fd);
}

std::string DroppingProxy::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

void DroppingProxy::acceptLoop() {
  while (!stopping_) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    if (stopping_) {
      ::close(client);
      return;
    }
    clients_.push_back(client);
    workers_.emplace_back([this, client] { serve(client); });
  }
}

bool DroppingProxy::shouldDrop(const std::string& request) {
  if (request.compare(0, dropPrefix_.size(), dropPrefix_) != 0) return false;
  int left = dropsLeft_.load();
  // A failed exchange reloads `left`, so concurrent workers never share a drop. With one drop
  // left, the winner keeps left = 1 and returns true; the next sees 0.
  while (left > 0 && !dropsLeft_.compare_exchange_weak(left, left - 1)) {}
  return left > 0;
}

// The client's connection is kept alive across its requests, as the server keeps it; the server
// gets a connection of its own for each request.
void DroppingProxy::serve(int client) {
  std::string fromClient;
  while (!stopping_) {
    const std::optional<std::string> request = readMessage(client, fromClient);
    if (!request) break;
    const int server = connectTo(serverPort_);
    std::string fromServer;
    const bool passed = server >= 0 && sendAll(server, *request);
    const std::optional<std::string> answer = passed ? readMessage(server, fromServer) : std::nullopt;
    if (server >= 0) ::close(server);
    if (!answer) break;
    if (shouldDrop(*request)) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t bodyAt = answer->find("\r\n\r\n");
        droppedBodies_.push_back(bodyAt == std::string::npos ? "" : answer->substr(bodyAt + 4));
      }
      // Counted after the body is stored, so whoever sees the new count also finds the body.
      ++dropped_;
      break;
    }
    if (!sendAll(client, *answer) || !keepAlive_) break;
  }
  ::shutdown(client, SHUT_RDWR);
}

std::vector<std::string> DroppingProxy::droppedBodies() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return droppedBodies_;
}

}  // namespace velmora::testing
