#include "connection_watchdog.h"

#include <sys/socket.h>

#include <algorithm>

namespace velmora::server {

ConnectionWatchdog::ConnectionWatchdog(std::chrono::milliseconds deadline) : deadline_(deadline) {}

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
  entries_[connection] = Entry{fd, now, false};
}

void ConnectionWatchdog::answered(const void* connection, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(connection);
  if (it != entries_.end()) it->second.since = now;
}

void ConnectionWatchdog::closed(const void* connection) {
  // Under the lock, so that expire() never shuts down a socket number that has been closed and
  // handed to a new connection.
  std::lock_guard lock(mutex_);
  entries_.erase(connection);
}

int ConnectionWatchdog::expire(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (auto& [connection, e] : entries_) {
    if (e.shutDown || now - e.since < deadline_) continue;
    ::shutdown(e.fd, SHUT_RDWR);
    e.shutDown = true;
    ++n;
  }
  return n;
}

void ConnectionWatchdog::run() {
  // Checks a few times per deadline, so a connection ends at most a quarter deadline late.
  auto period = std::max(std::chrono::milliseconds(50), deadline_ / 4);
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, period);
    if (stopping_) break;
    lock.unlock();
    expire(Clock::now());
    lock.lock();
  }
}

}  // namespace velmora::server
