// nginx run by a test: the project's configuration (server/deploy/nginx.conf.in) with the test's
// values filled in, in the foreground as a child, with its pid file, logs and temporary folders in
// a folder of the test's own. Run as root, its workers run as "nobody".
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace velmora::testing {

// The nginx program on this machine ("" when it is not installed).
std::string findNginx();

// A free loopback port at the moment of the call, for a program that cannot pick its own.
std::uint16_t freeLoopbackPort();

class NginxInstance {
 public:
  // `values` fills the template's @NAME@ fields (RUN_DIR is the instance's folder).
  NginxInstance(const std::filesystem::path& runDir, std::map<std::string, std::string> values);
  ~NginxInstance();
  NginxInstance(const NginxInstance&) = delete;
  NginxInstance& operator=(const NginxInstance&) = delete;

  // Starts nginx and waits until it takes connections on `port`; false with *why (its error log).
  bool start(std::uint16_t port, std::string* why);
  // Graceful stop (SIGQUIT): the requests under way are finished, the logs are complete.
  void stop();

  std::string accessLog() const;
  std::string errorLog() const;

 private:
  std::filesystem::path runDir_;
  std::map<std::string, std::string> values_;
  pid_t pid_ = -1;
};

}  // namespace velmora::testing
