// A small HTTP proxy on loopback for the tests of lost answers: it passes each request on to the
// server on a connection of its own and the answer back, except the answers to the first
// `drops` requests whose request line starts with a given prefix: those it reads from the server
// whole (so the server has done the work) and then closes the client's connection without a byte
// of them, as a network that fails on the way back does. Requests and answers are read by their
// Content-Length (the game's requests and the server's answers all carry one).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velmora::testing {

class DroppingProxy {
 public:
  // Listens on 127.0.0.1 on a free port, in front of the server at 127.0.0.1:`serverPort`.
  DroppingProxy(std::uint16_t serverPort, std::string dropPrefix, int drops);
  ~DroppingProxy();
  DroppingProxy(const DroppingProxy&) = delete;
  DroppingProxy& operator=(const DroppingProxy&) = delete;

  // "http://127.0.0.1:<port>/".
  std::string baseUrl() const;
  // How many answers it dropped so far.
  int dropped() const { return dropped_.load(); }

 private:
  void acceptLoop();
  void serve(int client);
  bool shouldDrop(const std::string& request);

  std::uint16_t serverPort_;
  std::string dropPrefix_;
  std::atomic<int> dropsLeft_;
  std::atomic<int> dropped_{0};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> workers_;
};

}  // namespace velmora::testing
