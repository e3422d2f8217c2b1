// One line per answered request: time, client address, method, path, status, error code, bytes in
// and out, and the time taken. Bodies and headers are never written (they carry members' keys).
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

struct AccessEntry {
  std::string_view client;
  std::string_view method;
  std::string_view path;
  int status = 0;
  int errorCode = 0;
  std::size_t bytesIn = 0;
  std::size_t bytesOut = 0;
  long long micros = 0;
};

class AccessLog {
 public:
  // target "-": stderr; "": nothing; else a file opened for appending.
  bool open(const std::string& target, std::string* error);
  // Opens the same file again (after a rotation) and puts it in place of the old one atomically,
  // so that writers on other threads never see a closed log. Nothing to do for stderr or none.
  bool reopen(const std::string& target, std::string* error);
  ~AccessLog();
  void write(const AccessEntry& entry);

 private:
  int fd_ = -1;
  bool owned_ = false;
};

}  // namespace velmora::server
