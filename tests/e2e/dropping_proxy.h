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
  // With keepAlive false it closes the client's connection after each answer, so that every
  // request comes on a connection of its own: a lost answer then reaches the game as a failed
  // exchange rather than being sent again by the HTTP library, which repeats a request by itself
  // when a connection it kept open from an earlier exchange ends without a byte.
  DroppingProxy(std::uint16_t serverPort, std::string dropPrefix, int drops, bool keepAlive = true);
  ~DroppingProxy();
  DroppingProxy(const DroppingProxy&) = delete;
  DroppingProxy& operator=(const DroppingProxy&) = delete;

  // "http://127.0.0.1:<port>/".
  std::string baseUrl() const;
  // How many answers it dropped so far.
  int dropped() const { return dropped_.load(); }
  // The bodies of the answers it dropped, as the server sent them, in order (a test reads what the
  // player never saw, such as a code issued whose answer was lost).
  std::vector<std::string> droppedBodies() const;

 private:
  void acceptLoop();
  void serve(int client);
  bool shouldDrop(const std::string& request);

  std::uint16_t serverPort_;
  std::string dropPrefix_;
  std::atomic<int> dropsLeft_;
  bool keepAlive_;
  std::atomic<int> dropped_{0};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<int> clients_;
  std::vector<std::thread> workers_;
  std::vector<std::string> droppedBodies_;
};

}  // namespace velmora::testing
