// The group a client address belongs to for the per-address limits: the address cut to a prefix,
// so that one subscriber's block of IPv6 addresses (a /64) shares one allowance instead of
// counting every address in it as a new client.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

// The canonical text of `address`'s network with the given prefix lengths: "192.0.2.0/24" for
// ("192.0.2.77", 24, 64), "2001:db8::/64" for ("2001:db8::5:1", 24, 64). An IPv4-mapped IPv6
// address ("::ffff:192.0.2.77") is treated as the IPv4 address. Text that is not a numeric address
// comes back unchanged.
std::string addressGroup(std::string_view address, int ipv4PrefixBits, int ipv6PrefixBits);

}  // namespace velmora::server
