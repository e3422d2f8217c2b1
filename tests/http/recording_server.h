// A loopback HTTP server for client tests: records every request (method, path, headers, body)
// and answers with a status and body the test chooses. A test can hold answers back until it
// releases them, to keep requests in flight. Optionally serves TLS with a given key and certificate.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace velmora::testing {

struct SeenRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order, names as sent
  std::string body;
};

class RecordingServer {
 public:
  RecordingServer() = default;
  ~RecordingServer();

  // Starts on 127.0.0.1 with a free port; keyPem and certPem (both or neither) switch on TLS.
  bool start(const std::string& keyPem = {}, const std::string& certPem = {});
  void stop();
  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;

  void setAnswer(unsigned status, std::string body);
  // While held, requests wait inside the server until release() or stop().
  void hold();
  void release();
  // Blocks until at least n requests have arrived (they may be held).
  void waitForRequests(std::size_t n);
  std::vector<SeenRequest> requests() const;

 private:
  friend struct RecordingServerAccess;

  MHD_Daemon* daemon_ = nullptr;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<SeenRequest> seen_;
  unsigned status_ = 200;
  std::string body_ = "ok";
  bool held_ = false;
  std::string key_, cert_;
};

}  // namespace velmora::testing
