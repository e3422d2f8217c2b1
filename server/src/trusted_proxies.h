// The load balancers in front of the server, given as CIDR blocks (--trusted-proxy), and the
// client address that a request from one of them carries in X-Forwarded-For. Only a peer in the
// list is believed: from anyone else the header is ignored, since any client can send it.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

class TrustedProxies {
 public:
  // Adds "10.0.0.0/8", "2001:db8::/32" or a single address; false when `cidr` is not one.
  bool add(std::string_view cidr);
  bool empty() const { return blocks_.empty(); }
  // Whether the numeric address `address` lies in one of the blocks.
  bool trusts(std::string_view address) const;

  // The address a request came from: `peer` when it is not trusted (or sent no header);
  // otherwise the right-most address of X-Forwarded-For (`forwardedFor`, the headers' values
  // joined with ",") that is not trusted. Walking from the right stops at an entry that is not a
  // numeric address, and the nearest hop already reached is taken: text a client made up never
  // becomes a key. When every entry is trusted, the left-most one.
  std::string clientAddress(std::string_view peer, std::string_view forwardedFor) const;

 private:
  using Bytes = std::array<unsigned char, 16>;  // IPv4 as IPv4-mapped IPv6
  struct Block {
    Bytes prefix;
    int bits;
  };
  bool contains(const Bytes& address) const;
  std::vector<Block> blocks_;
};

}  // namespace velmora::server
