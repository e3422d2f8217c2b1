// Groups client addresses by network prefix, so that limits can count a whole network at once: a
// crowd spread over the addresses of one /24 (or, for IPv6, one /64, which is what one customer
// usually gets) is counted as one client.
#pragma once

#include <string>
#include <string_view>

namespace velmora::server {

// The canonical text of the prefix that holds `address`: "192.0.2.0/24" for "192.0.2.77" with 24
// bits, "2001:db8::/64" for "2001:db8::1:2:3:4" with 64 bits. An IPv4-mapped IPv6 address
// ("::ffff:192.0.2.77") is treated as the IPv4 address it carries. Text that is not a numeric
// address is returned as it is.
std::string addressGroup(std::string_view address, int ipv4PrefixBits, int ipv6PrefixBits);

}  // namespace velmora::server
