#include "access_log.h"

#include <cerrno>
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
  if (target.empty()) return true;
  if (target == "-") {
    file_ = stderr;
    return true;
  }
  file_ = std::fopen(target.c_str(), "ae");
  if (!file_) {
    if (error) *error = "cannot open access log " + target + ": " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

AccessLog::~AccessLog() {
  if (owned_) std::fclose(file_);
}

void AccessLog::write(const AccessEntry& e) {
  if (!file_) return;
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string method = printable(e.method, 16);
  std::string path = printable(e.path, 200);
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "%s %.*s %s %s %d %d %zu %zu %lldus\n", stamp, int(e.client.size()), e.client.data(),
               method.c_str(), path.c_str(), e.status, e.errorCode, e.bytesIn, e.bytesOut, e.micros);
  std::fflush(file_);
}

}  // namespace velmora::server
