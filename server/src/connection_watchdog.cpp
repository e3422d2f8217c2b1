#include "connection_watchdog.h"

#include <malloc.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace velmora::server {
namespace {

// Connections that must have closed since the last trim before memory is given back again.
constexpr std::size_t kTrimAfterClosing = 256;

}  // namespace

ConnectionWatchdog::ConnectionWatchdog(std::chrono::milliseconds deadline)
    : ConnectionWatchdog(WatchdogDeadlines{deadline, deadline, deadline, 0, deadline}) {}

ConnectionWatchdog::ConnectionWatchdog(WatchdogDeadlines deadlines) : deadlines_(deadlines) {}

ConnectionWatchdog::~ConnectionWatchdog() { stop(); }

void ConnectionWatchdog::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void ConnectionWatchdog::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConnectionWatchdog::opened(const void* connection, int fd, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  entries_[connection] =
      Entry{fd, now, now + std::min(deadlines_.headers, deadlines_.request), Phase::headers, false};
}

void ConnectionWatchdog::requestBegan(const void* connection, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end() || it->second.phase != Phase::idle) return;
  it->second.start = now;
  it->second.deadline = now + std::min(deadlines_.headers, deadlines_.request);
  it->second.phase = Phase::headers;
}

void ConnectionWatchdog::headersArrived(const void* connection, std::size_t bodyBytes,
                                        Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end()) return;
  Entry& e = it->second;
  e.deadline = e.start + deadlines_.request;
  e.phase = Phase::handling;
  if (bodyBytes > 0 && deadlines_.minBodyBytesPerSecond > 0) {
    auto budget =
        deadlines_.bodyGrace + std::chrono::milliseconds(bodyBytes * 1000 / deadlines_.minBodyBytesPerSecond);
    if (now + budget < e.deadline) {
      e.deadline = now + budget;
      e.phase = Phase::body;
    }
  }
}

void ConnectionWatchdog::bodyArrived(const void* connection) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end() || it->second.phase != Phase::body) return;
  it->second.deadline = it->second.start + deadlines_.request;
  it->second.phase = Phase::handling;
}

void ConnectionWatchdog::answered(const void* connection, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end()) return;
  it->second.start = now;
  it->second.deadline = now + deadlines_.idle;
  it->second.phase = Phase::idle;
}

void ConnectionWatchdog::closed(const void* connection) {
  // Under the lock, so that expire() never shuts down a socket number that has been closed and
  // handed to a new connection.
  std::lock_guard lock(mutex_);
  entries_.erase(connection);
}

const char* ConnectionWatchdog::nameOf(const Entry& e) {
  switch (e.phase) {
    case Phase::headers: return "header_deadline";
    case Phase::body: return "body_rate";
    case Phase::handling: return "request_deadline";
    case Phase::idle: return "idle_deadline";
  }
  return "request_deadline";
}

int ConnectionWatchdog::expire(Clock::time_point now) {
  std::vector<const char*> names;
  {
    std::lock_guard lock(mutex_);
    for (auto& [connection, e] : entries_) {
      if (e.shutDown || now < e.deadline) continue;
      ::shutdown(e.fd, SHUT_RDWR);
      e.shutDown = true;
      names.push_back(nameOf(e));
    }
  }
  if (expiredHook_) {
    for (const char* name : names) expiredHook_(name);
  }
  return int(names.size());
}

void ConnectionWatchdog::run() {
  // Checks a few times per deadline, so a connection ends at most a quarter deadline late.
  auto shortest = std::min({deadlines_.request, deadlines_.headers, deadlines_.idle});
  auto period = std::clamp(shortest / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
  std::unique_lock lock(mutex_);
  std::size_t mostSinceTrim = 0;
  while (!stopping_) {
    wake_.wait_for(lock, period);
    if (stopping_) break;
    lock.unlock();
    expire(Clock::now());
    lock.lock();
    // The HTTP library keeps each connection's buffer in a malloc'd block of 16 KiB, which the
    // allocator keeps for itself when it is freed. Once a crowd of connections has gone, give
    // that memory back to the system, so that a server that took a crowd does not stay large.
    std::size_t open = entries_.size();
    mostSinceTrim = std::max(mostSinceTrim, open);
    if (open + kTrimAfterClosing <= mostSinceTrim) {
      lock.unlock();
      malloc_trim(0);
      lock.lock();
      mostSinceTrim = entries_.size();
    }
  }
}

}  // namespace velmora::server
