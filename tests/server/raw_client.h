// Plain TCP to the game server for tests that must send what an HTTP library would not (broken
// framing, trickled bytes) or send from another loopback address (127.0.0.2 and so on).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace velmora::testing {

class RawConnection {
 public:
  // Connects from `source` (a loopback address) to 127.0.0.1:port; isOpen() tells whether it did.
  RawConnection(std::uint16_t port, const char* source = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The connection's own port (0 when it is not open).
  std::uint16_t localPort() const;
  // True when the peer reset the connection within `limit`, seen without reading from it.
  bool resetWithin(std::chrono::milliseconds limit);
  bool send(const std::string& bytes);
  // Reads until the peer closes or `limit` passes; returns what arrived.
  std::string readAll(std::chrono::milliseconds limit);
  // Reads until what arrived ends with `end`, the peer closes or `limit` passes.
  std::string readUntil(const std::string& end, std::chrono::milliseconds limit);
  // True when the peer closed the connection (or reset it) within `limit`.
  bool closedWithin(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
};

// Sends `request` on a new connection and returns the answer's status code (0 when none came).
int rawStatus(std::uint16_t port, const std::string& request, const char* source = "127.0.0.1");

}  // namespace velmora::testing
