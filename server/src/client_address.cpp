#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmora::server {
namespace {

// Clears every bit of `bytes` after the first `bits`.
void keepPrefix(unsigned char* bytes, std::size_t size, int bits) {
  bits = std::clamp(bits, 0, int(size * 8));
  for (std::size_t i = 0; i < size; ++i) {
    int keep = std::clamp(bits - int(i * 8), 0, 8);
    bytes[i] &= static_cast<unsigned char>(0xff00u >> keep);
  }
}

std::string withLength(const char* text, int bits) { return std::string(text) + "/" + std::to_string(bits); }

}  // namespace

std::string addressGroup(std::string_view address, int ipv4PrefixBits, int ipv6PrefixBits) {
  std::string text(address);
  unsigned char v4[4];
  unsigned char v6[16];
  char out[INET6_ADDRSTRLEN];
  ipv4PrefixBits = std::clamp(ipv4PrefixBits, 0, 32);
  ipv6PrefixBits = std::clamp(ipv6PrefixBits, 0, 128);
  if (inet_pton(AF_INET, text.c_str(), v4) == 1) {
    keepPrefix(v4, sizeof v4, ipv4PrefixBits);
    inet_ntop(AF_INET, v4, out, sizeof out);
    return withLength(out, ipv4PrefixBits);
  }
  if (inet_pton(AF_INET6, text.c_str(), v6) == 1) {
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(v6, kMapped, sizeof kMapped) == 0) {
      std::memcpy(v4, v6 + 12, sizeof v4);
      keepPrefix(v4, sizeof v4, ipv4PrefixBits);
      inet_ntop(AF_INET, v4, out, sizeof out);
      return withLength(out, ipv4PrefixBits);
    }
    keepPrefix(v6, sizeof v6, ipv6PrefixBits);
    inet_ntop(AF_INET6, v6, out, sizeof out);
    return withLength(out, ipv6PrefixBits);
  }
  return text;
}

}  // namespace velmora::server
