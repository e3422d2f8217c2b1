// Ends connections whose current request is too slow. The library's own timeout only counts idle
// time, so a client trickling a byte every few seconds would hold its connection for ever; the
// watchdog shuts such a socket down, and the library then closes it as it closes any connection
// its peer dropped. A request has three clocks:
// - its header block must be complete within `headers` of its start (the connection's opening,
//   or its request line on a kept-alive connection);
// - its body must arrive at `minBodyBytesPerSecond` at least (after `bodyGrace`);
// - the whole request, body and answer, within `request` of its start.
// Between requests a kept-alive connection may wait `idle` (the library closes idle ones sooner;
// this bounds one that trickles its next request line).
//
// It also bounds what a connection leaves unsent (a peer that sends requests and never reads its
// answers): an answer the socket does not take within `drain` ends the connection, and so does a
// connection held (not read further, see hold()) for more than `drain` without its kernel send
// queue falling to half of `unsentCap`. Every connection it ends with answer bytes still queued,
// and every one the library closes with bytes queued since `drain` or longer, is reset
// (SO_LINGER {1, 0}), so that no orphan socket keeps the queued bytes after the close.
//
// Connections are added and removed from the library's threads; the watchdog runs its own thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velmora::server {

struct WatchdogDeadlines {
  std::chrono::milliseconds request{30'000};
  std::chrono::milliseconds headers{10'000};
  std::chrono::milliseconds idle{20'000};
  unsigned minBodyBytesPerSecond = 0;  // 0: only the request deadline bounds a body
  std::chrono::milliseconds bodyGrace{5'000};
  // How long an unsent answer may wait for its peer to read (0: no bound).
  std::chrono::milliseconds drain{5'000};
  // Bytes a connection's kernel send queue may hold before a request of it is held (0: no cap).
  std::size_t unsentCap = 256 * 1024;
};

// Bytes the socket's kernel send queue holds: sent and not acknowledged, or not yet sent
// (SIOCOUTQ); 0 when it cannot be read.
std::size_t unsentBytes(int fd);

class ConnectionWatchdog {
 public:
  using Clock = std::chrono::steady_clock;

  // Every deadline `deadline`, no body rate.
  explicit ConnectionWatchdog(std::chrono::milliseconds deadline);
  explicit ConnectionWatchdog(WatchdogDeadlines deadlines);
  ~ConnectionWatchdog();
  ConnectionWatchdog(const ConnectionWatchdog&) = delete;
  ConnectionWatchdog& operator=(const ConnectionWatchdog&) = delete;

  void start();
  void stop();
  // Called with the name of the deadline ("header_deadline", "body_rate", "request_deadline",
  // "idle_deadline") of each connection it shuts down, from the watchdog's thread.
  void onExpired(std::function<void(const char*)> hook) { expiredHook_ = std::move(hook); }

  // A connection opened with socket `fd`; its first request starts now.
  void opened(const void* connection, int fd, Clock::time_point now = Clock::now());
  // A request line arrived; on a connection that was waiting between requests, a request starts.
  void requestBegan(const void* connection, Clock::time_point now = Clock::now());
  // The request's headers are in; `bodyBytes` are still to come.
  void headersArrived(const void* connection, std::size_t bodyBytes, Clock::time_point now = Clock::now());
  // The request's body is in; only the request deadline is left.
  void bodyArrived(const void* connection);
  // An answer was given to the library; the socket must take it within the drain deadline.
  void answering(const void* connection, Clock::time_point now = Clock::now());
  // Whether the connection's kernel send queue holds more than the cap: its next request must
  // wait (hold()) rather than add to it.
  bool backlogged(const void* connection);
  // The connection's request waits, the connection suspended, until the send queue has fallen to
  // half the cap (the resume hook is called with true) or the drain deadline passes (the socket is
  // reset and shut down, and the hook is called with false). False when the connection is unknown
  // or no cap applies: then it must not be suspended.
  bool hold(const void* connection, Clock::time_point now = Clock::now());
  // Called from the watchdog's thread, outside its lock, for each held connection it lets go.
  void onRelease(std::function<void(const void* connection, bool drained)> hook) { releaseHook_ = std::move(hook); }
  // Whether the watchdog has shut the connection down (its deadline passed).
  bool wasShutDown(const void* connection);
  // The connection's request was answered: it waits for the next one from now.
  void answered(const void* connection, Clock::time_point now = Clock::now());
  // The connection is being closed; its socket is still open during this call.
  void closed(const void* connection);

  // Shuts down every connection past its deadline at `now`; returns how many. Called by the
  // watchdog's thread; public for tests.
  int expire(Clock::time_point now);
  // Lets go of every held connection whose send queue has drained; returns how many. Called by
  // the watchdog's thread; public for tests.
  int releaseDrained();

 private:
  enum class Phase { headers, body, handling, sending, held, idle };
  struct Entry {
    int fd;
    Clock::time_point start;     // the current request's
    Clock::time_point deadline;  // the nearest of the clocks that apply now
    Phase phase;
    bool shutDown;
  };
  void run();
  static const char* nameOf(const Entry& e);

  WatchdogDeadlines deadlines_;
  std::function<void(const char*)> expiredHook_;
  std::function<void(const void*, bool)> releaseHook_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::unordered_map<const void*, Entry> entries_;
  std::thread thread_;
};

}  // namespace velmora::server
