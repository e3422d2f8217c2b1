#include "access_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace velmora::server {
namespace {

// Keeps a client-chosen path from forging log lines or terminal escapes.
std::string printable(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text.substr(0, limit)) {
    if (c > 0x20 && c < 0x7f) {
      out.push_back(c);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      out.append(hex);
    }
  }
  if (text.size() > limit) out.append("...");
  return out;
}

}  // namespace

bool AccessLog::open(const std::string& target, std::string* error) {
  if (owned_) ::close(fd_);
  fd_ = -1;
  owned_ = false;
  if (target.empty()) return true;
  if (target == "-") {
    fd_ = STDERR_FILENO;
    return true;
  }
  fd_ = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fd_ < 0) {
    if (error) *error = "cannot open access log " + target + ": " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

bool AccessLog::reopen(const std::string& target, std::string* error) {
  if (!owned_) return true;
  int fresh = ::open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
  if (fresh < 0) {
    if (error) *error = "cannot open access log " + target + ": " + std::strerror(errno);
    return false;
  }
  // dup3 replaces the descriptor in one step: a write on another thread goes to the old file or
  // the new one, never to a closed descriptor.
  int rc = ::dup3(fresh, fd_, O_CLOEXEC);
  ::close(fresh);
  if (rc < 0) {
    if (error) *error = "cannot reopen access log " + target + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

AccessLog::~AccessLog() {
  if (owned_) ::close(fd_);
}

void AccessLog::write(const AccessEntry& e) {
  if (fd_ < 0) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string method = printable(e.method, 16);
  std::string path = printable(e.path, 200);
  char line[1200];
  int n = std::snprintf(line, sizeof line, "%s %.*s %s %s %d %d %zu %zu %lldus\n", stamp, int(e.client.size()),
                        e.client.data(), method.c_str(), path.c_str(), e.status, e.errorCode, e.bytesIn, e.bytesOut,
                        e.micros);
  // One write per line: appends of a short line are not interleaved with other threads' lines, so
  // request threads need no lock here.
  if (n > 0) [[maybe_unused]] ssize_t written = ::write(fd_, line, std::min<std::size_t>(std::size_t(n), sizeof line - 1));
}

}  // namespace velmora::server
