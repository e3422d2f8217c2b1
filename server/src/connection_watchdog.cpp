#include "connection_watchdog.h"

#include <linux/sockios.h>
#include <malloc.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <vector>

namespace velmora::server {
namespace {

// Connections that must have closed since the last trim before memory is given back again.
constexpr std::size_t kTrimAfterClosing = 256;
// How often held connections are looked at for a drained send queue.
constexpr auto kHeldPeriod = std::chrono::milliseconds(20);

// Closing the socket then resets the connection and drops what its send queue holds, rather
// than leaving an orphan that keeps it for as long as the peer does not read.
void resetOnClose(int fd) {
  linger reset{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
}

}  // namespace

std::size_t unsentBytes(int fd) {
  int queued = 0;
  if (ioctl(fd, SIOCOUTQ, &queued) != 0 || queued < 0) return 0;
  return std::size_t(queued);
}

ConnectionWatchdog::ConnectionWatchdog(std::chrono::milliseconds deadline)
    : ConnectionWatchdog(WatchdogDeadlines{deadline, deadline, deadline, 0, deadline, deadline, 256 * 1024}) {}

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

void ConnectionWatchdog::answering(const void* connection, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end() || deadlines_.drain.count() == 0) return;
  Entry& e = it->second;
  e.phase = Phase::sending;
  e.deadline = std::min(e.start + deadlines_.request, now + deadlines_.drain);
}

bool ConnectionWatchdog::backlogged(const void* connection) {
  if (deadlines_.unsentCap == 0 || deadlines_.drain.count() == 0) return false;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  return it != entries_.end() && unsentBytes(it->second.fd) > deadlines_.unsentCap;
}

bool ConnectionWatchdog::hold(const void* connection, Clock::time_point now) {
  if (deadlines_.unsentCap == 0 || deadlines_.drain.count() == 0) return false;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(connection);
    if (it == entries_.end() || it->second.shutDown) return false;
    Entry& e = it->second;
    e.phase = Phase::held;
    e.deadline = std::min(e.start + deadlines_.request, now + deadlines_.drain);
  }
  wake_.notify_all();  // so that the thread looks at held connections often from now
  return true;
}

bool ConnectionWatchdog::wasShutDown(const void* connection) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  return it != entries_.end() && it->second.shutDown;
}

void ConnectionWatchdog::closed(const void* connection) {
  // Under the lock, so that expire() never shuts down a socket number that has been closed and
  // handed to a new connection.
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it == entries_.end()) return;
  const Entry& e = it->second;
  // Bytes still queued on a connection whose answer the socket had not taken, or whose last
  // answer has waited `drain` and more (the library's idle timeout): its peer does not read.
  bool stuck = e.phase == Phase::sending || e.phase == Phase::held || e.shutDown ||
               (e.phase == Phase::idle && deadlines_.drain.count() > 0 &&
                Clock::now() - e.start >= deadlines_.drain);
  if (stuck && unsentBytes(e.fd) > 0) resetOnClose(e.fd);
  entries_.erase(it);
}

const char* ConnectionWatchdog::nameOf(const Entry& e) {
  switch (e.phase) {
    case Phase::headers: return "header_deadline";
    case Phase::body: return "body_rate";
    case Phase::handling: return "request_deadline";
    case Phase::sending:
    case Phase::held: return "drain_deadline";
    case Phase::idle: return "idle_deadline";
  }
  return "request_deadline";
}

int ConnectionWatchdog::expire(Clock::time_point now) {
  std::vector<const char*> names;
  std::vector<const void*> released;
  {
    std::lock_guard lock(mutex_);
    for (auto& [connection, e] : entries_) {
      if (e.shutDown || now < e.deadline) continue;
      if (unsentBytes(e.fd) > 0) resetOnClose(e.fd);
      ::shutdown(e.fd, SHUT_RDWR);
      e.shutDown = true;
      names.push_back(nameOf(e));
      // A held connection is suspended: the library sees the shutdown only once it is resumed.
      if (e.phase == Phase::held) {
        e.phase = Phase::handling;
        released.push_back(connection);
      }
    }
  }
  if (expiredHook_) {
    for (const char* name : names) expiredHook_(name);
  }
  if (releaseHook_) {
    for (const void* connection : released) releaseHook_(connection, false);
  }
  return int(names.size());
}

int ConnectionWatchdog::releaseDrained() {
  std::vector<const void*> released;
  {
    std::lock_guard lock(mutex_);
    for (auto& [connection, e] : entries_) {
      if (e.phase != Phase::held || e.shutDown || unsentBytes(e.fd) > deadlines_.unsentCap / 2) continue;
      e.phase = Phase::handling;
      e.deadline = e.start + deadlines_.request;
      released.push_back(connection);
    }
  }
  if (releaseHook_) {
    for (const void* connection : released) releaseHook_(connection, true);
  }
  return int(released.size());
}

void ConnectionWatchdog::run() {
  // Checks a few times per deadline, so a connection ends at most a quarter deadline late.
  auto shortest = std::min({deadlines_.request, deadlines_.headers, deadlines_.idle});
  if (deadlines_.drain.count() > 0) shortest = std::min(shortest, deadlines_.drain);
  auto period = std::clamp(shortest / 4, std::chrono::milliseconds(50), std::chrono::milliseconds(1000));
  std::unique_lock lock(mutex_);
  std::size_t mostSinceTrim = 0;
  bool anyHeld = false;
  while (!stopping_) {
    wake_.wait_for(lock, anyHeld ? std::chrono::milliseconds(kHeldPeriod) : period);
    if (stopping_) break;
    lock.unlock();
    releaseDrained();
    expire(Clock::now());
    lock.lock();
    anyHeld = std::any_of(entries_.begin(), entries_.end(),
                          [](const auto& entry) { return entry.second.phase == Phase::held; });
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
