// What the server reads from a request before the HTTP library does: the header block as it
// arrived (the acceptor's screen) and X-Forwarded-For from a trusted proxy.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client_address.h"
#include "request_framing.h"
#include "trusted_proxies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora::server;
  static const TrustedProxies proxies = [] {
    TrustedProxies p;
    p.add("10.0.0.0/8");
    p.add("2001:db8::/32");
    return p;
  }();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BlockVerdict verdict = screenHeaderBlock(bytes);
  if (verdict.status != 0 && verdict.status != 400 && verdict.status != 501) __builtin_trap();
  std::string client = proxies.clientAddress("10.0.0.1", bytes);
  // The client is always a numeric address, never text the header made up.
  if (addressGroup(client, 32, 128) == client) __builtin_trap();
  return 0;
}
