/*
 * Runs a table of addresses and prefix lengths through addressGroup and compares the exact network
 * text it returns.
 */
#include "client_address.h"

#include <gtest/gtest.h>

namespace {

using velmora::server::addressGroup;

TEST(ClientAddress, GroupsByPrefix) {
  const struct {
    const char* address;
    int v4Bits, v6Bits;
    const char* group;
  } cases[] = {
      {"192.0.2.77", 24, 64, "192.0.2.0/24"},
      {"192.0.2.77", 32, 64, "192.0.2.77/32"},
      {"192.0.2.77", 16, 64, "192.0.0.0/16"},
      {"198.51.100.255", 23, 64, "198.51.100.0/23"},
      {"198.51.101.255", 23, 64, "198.51.100.0/23"},
      {"10.1.2.3", 0, 64, "0.0.0.0/0"},
      {"2001:db8::5:1", 32, 64, "2001:db8::/64"},
      {"2001:db8:0:0:ffff:ffff:ffff:ffff", 32, 64, "2001:db8::/64"},
      {"2001:0DB8:0000:0001:0000:0000:0000:0001", 32, 64, "2001:db8:0:1::/64"},
      {"2001:db8:1234:5678:9abc::1", 32, 56, "2001:db8:1234:5600::/56"},
      {"::1", 32, 128, "::1/128"},
      {"::1", 32, 64, "::/64"},
      {"2001:db8::1", 24, 48, "2001:db8::/48"},
      {"::ffff:192.0.2.77", 24, 64, "192.0.2.0/24"},
      {"::ffff:192.0.2.77", 32, 64, "192.0.2.77/32"},
      {"-", 32, 64, "-"},
      {"not an address", 32, 64, "not an address"},
      {"192.0.2.300", 32, 64, "192.0.2.300"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(addressGroup(c.address, c.v4Bits, c.v6Bits), c.group) << c.address;
  }
}

}  // namespace
