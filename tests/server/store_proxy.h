// A TCP proxy on loopback between server instances and the test's PostgreSQL (which listens on a
// Unix socket), that makes the network's faults on demand: a partition (nothing is forwarded and
// nothing is closed, as when a link goes silent), loss (a share of the chunks held back for a
// retransmission time, which is what a lost packet does to a TCP stream) and a reset of every
// connection. Its own thread forwards; the calls may come from any thread.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace velmora::testing {

class StoreProxy {
 public:
  // Forwards to the Unix socket at `target`.
  explicit StoreProxy(std::string target);
  ~StoreProxy();
  StoreProxy(const StoreProxy&) = delete;
  StoreProxy& operator=(const StoreProxy&) = delete;

  // Listens on 127.0.0.1 with a free port; false with *why when it cannot.
  bool start(std::string* why);
  std::uint16_t port() const { return port_; }

  // Stops forwarding and accepting without closing anything; heal() lets everything go on.
  void partition();
  void heal();
  // From now on, each chunk read is held back for `hold` with probability `share` (later chunks of
  // the same direction wait behind it, as TCP delivers in order). A share of 0 ends the loss.
  void setLoss(double share, std::chrono::milliseconds hold);
  // Ends every open connection with a reset on both sides; new ones are forwarded as before.
  void resetAll();
  // Connections accepted so far.
  int accepted() const { return accepted_.load(); }

 private:
  void run();

  std::string target_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> partitioned_{false};
  std::atomic<bool> resetWanted_{false};
  std::atomic<int> accepted_{0};
  std::mutex lossMutex_;
  double lossShare_ = 0;
  std::chrono::milliseconds lossHold_{0};
  std::thread thread_;
};

}  // namespace velmora::testing
