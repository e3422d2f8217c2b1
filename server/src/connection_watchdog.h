// Ends connections whose current request has taken longer than a deadline. The library's own
// timeout only counts idle time, so a client trickling a byte every few seconds would hold its
// connection for ever; the watchdog shuts such a socket down, and the library then closes it as
// it closes any connection its peer dropped.
//
// Connections are added and removed from the library's threads; the watchdog runs its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velmora::server {

class ConnectionWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ConnectionWatchdog(std::chrono::milliseconds deadline);
  ~ConnectionWatchdog();
  ConnectionWatchdog(const ConnectionWatchdog&) = delete;
  ConnectionWatchdog& operator=(const ConnectionWatchdog&) = delete;

  void start();
  void stop();

  // A connection opened with socket `fd`; its first request's time starts now.
  void opened(const void* connection, int fd, Clock::time_point now = Clock::now());
  // The connection's request was answered: the next request's time starts now.
  void answered(const void* connection, Clock::time_point now = Clock::now());
  // The connection is being closed; its socket is still open during this call.
  void closed(const void* connection);

  // Shuts down every connection past its deadline at `now`; returns how many. Called by the
  // watchdog's thread; public for tests.
  int expire(Clock::time_point now);

 private:
  struct Entry {
    int fd;
    Clock::time_point since;
    bool shutDown;
  };
  void run();

  std::chrono::milliseconds deadline_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<const void*, Entry> entries_;
  std::thread thread_;
};

}  // namespace velmora::server
