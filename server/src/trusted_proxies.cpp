/*
 * Keeps a list of CIDR blocks and walks X-Forwarded-For from the right to find the address a
 * request came from. Addresses go through one parser into 16 bytes, IPv4 in its IPv4-mapped IPv6
 * form, so a single prefix comparison serves both families. Blocks are appended as they are added,
 * and lookups only read them.
 */
#include "trusted_proxies.h"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

namespace velmora::server {
namespace {

using Bytes = std::array<unsigned char, 16>;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// A numeric IPv4 or IPv6 address (IPv6 may be bracketed), as 16 bytes; *v4 tells which.
std::optional<Bytes> parseAddress(std::string_view text, bool* v4) {
  if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  std::string s(text);
  Bytes out{};
  unsigned char four[4];
  if (inet_pton(AF_INET, s.c_str(), four) == 1) {
    out[10] = out[11] = 0xff;
    std::memcpy(out.data() + 12, four, 4);
    *v4 = true;
    return out;
  }
  if (inet_pton(AF_INET6, s.c_str(), out.data()) == 1) {
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    *v4 = std::memcmp(out.data(), kMapped, sizeof kMapped) == 0;
    return out;
  }
  return std::nullopt;
}

// Compares whole bytes, then the rest of a partial one. With 12 bits, byte 0 gets the mask 0xff
// and byte 1, with 4 bits left, gets 0xff00 >> 4 = 0xff0, cut to 0xf0. Zero bits match any
// address.
bool samePrefix(const Bytes& a, const Bytes& b, int bits) {
  for (int i = 0; i < 16 && bits > 0; ++i, bits -= 8) {
    unsigned mask = bits >= 8 ? 0xffu : (0xff00u >> bits) & 0xffu;
    if ((a[std::size_t(i)] & mask) != (b[std::size_t(i)] & mask)) return false;
  }
  return true;
}

std::string textOf(const Bytes& address, bool v4) {
  char out[INET6_ADDRSTRLEN];
  if (v4) return inet_ntop(AF_INET, address.data() + 12, out, sizeof out);
  return inet_ntop(AF_INET6, address.data(), out, sizeof out);
}

}  // namespace

bool TrustedProxies::add(std::string_view cidr) {
  std::size_t slash = cidr.find('/');
  bool v4 = false;
  auto address = parseAddress(cidr.substr(0, slash), &v4);
  if (!address) return false;
  int bits = v4 ? 32 : 128;
  if (slash != std::string_view::npos) {
    std::string_view length = cidr.substr(slash + 1);
    int n = -1;
    auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), n);
    // The number must fill the whole text after the slash, so "8x" and an empty length are
    // refused.
    if (ec != std::errc() || end != length.data() + length.size() || n < 0 || n > bits) return false;
    bits = n;
  }
  blocks_.push_back({*address, v4 ? bits + 96 : bits});
  return true;
}

bool TrustedProxies::contains(const Bytes& address) const {
  for (const Block& b : blocks_) {
    if (samePrefix(b.prefix, address, b.bits)) return true;
  }
  return false;
}

bool TrustedProxies::trusts(std::string_view address) const {
  bool v4 = false;
  auto bytes = parseAddress(address, &v4);
  return bytes && contains(*bytes);
}

std::string TrustedProxies::clientAddress(std::string_view peer, std::string_view forwardedFor) const {
  if (forwardedFor.empty() || !trusts(peer)) return std::string(peer);
  std::string client(peer);
  std::size_t end = forwardedFor.size();
  while (true) {
    std::size_t comma = forwardedFor.rfind(',', end == 0 ? 0 : end - 1);
    // A header that starts with a comma brings end to 0, where rfind finds that same comma again;
    // counting this as the last entry ends the loop.
    bool last = comma == std::string_view::npos || end == 0;
    std::size_t begin = last ? 0 : comma + 1;
    bool v4 = false;
    auto hop = parseAddress(trimmed(forwardedFor.substr(begin, end - begin)), &v4);
    if (!hop) return client;
    client = textOf(*hop, v4);
    if (!contains(*hop) || last) return client;
    end = comma;
  }
}

}  // namespace velmora::server
