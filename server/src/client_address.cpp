/*
 * Reduces a numeric client address to the text of its network, so that clients in one network
 * yield the same string. addressGroup parses the text, keepPrefix clears the host bits in place
 * and withPrefix formats what is left.
 */
#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace velmora::server {
namespace {

// Clears every bit after the first `bits` of the bytes.
void keepPrefix(unsigned char* bytes, std::size_t size, int bits) {
  bits = std::clamp(bits, 0, int(size * 8));
  for (std::size_t i = 0; i < size; ++i) {
    int keep = std::clamp(bits - int(i * 8), 0, 8);
    // For 20 bits, bytes 0 and 1 keep 8 bits (mask 0xff), byte 2 keeps 4 (0xf0) and byte 3 none
    // (0x00).
    bytes[i] &= static_cast<unsigned char>(0xff00u >> keep);
  }
}

std::string withPrefix(int family, const void* bytes, int bits) {
  char text[INET6_ADDRSTRLEN] = {};
  if (!inet_ntop(family, bytes, text, sizeof text)) return {};
  return std::string(text) + "/" + std::to_string(bits);
}

}  // namespace

std::string addressGroup(std::string_view address, int ipv4PrefixBits, int ipv6PrefixBits) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string text(address);
  unsigned char v4[4];
  unsigned char v6[16];
  ipv4PrefixBits = std::clamp(ipv4PrefixBits, 0, 32);
  ipv6PrefixBits = std::clamp(ipv6PrefixBits, 0, 128);
  if (inet_pton(AF_INET, text.c_str(), v4) == 1) {
    keepPrefix(v4, sizeof v4, ipv4PrefixBits);
    return withPrefix(AF_INET, v4, ipv4PrefixBits);
  }
  if (inet_pton(AF_INET6, text.c_str(), v6) != 1) return text;
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  // Under the IPv6 prefix, a /64 would put every mapped IPv4 client into the one group "::/64".
  if (std::memcmp(v6, kMapped, sizeof kMapped) == 0) {
    std::memcpy(v4, v6 + 12, sizeof v4);
    keepPrefix(v4, sizeof v4, ipv4PrefixBits);
    return withPrefix(AF_INET, v4, ipv4PrefixBits);
  }
  keepPrefix(v6, sizeof v6, ipv6PrefixBits);
  return withPrefix(AF_INET6, v6, ipv6PrefixBits);
}

}  // namespace velmora::server
