// Decides whether a new connection may have a slot, and counts the slots taken: by the whole
// server, by one client address, and by the network prefix the address lies in (a /24, or an IPv6
// /64), so that a crowd cannot add up its addresses' shares to the whole server. The last
// `reserved` slots go only to prefixes that hold few connections: when the server is nearly full
// a client from a quiet network still finds room. Thread-safe.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::server {

struct ConnectionLimits {
  unsigned total = 4096;      // slots of the whole server
  unsigned perAddress = 256;  // one client address
  unsigned perPrefix = 1024;  // one /24 (IPv4) or /64 (IPv6)
  unsigned reserved = 512;    // the last slots, kept for ...
  unsigned smallPrefix = 8;   // ... prefixes holding fewer connections than this
  int ipv4PrefixBits = 24;
  int ipv6PrefixBits = 64;
};

// Why a connection was refused; `admitted` when it was not.
enum class GateVerdict { admitted, full, perAddress, perPrefix, reserved };

// The name of a refusal for metrics ("connections_per_address", ...).
const char* gateVerdictName(GateVerdict verdict);

class ConnectionGate {
 public:
  explicit ConnectionGate(ConnectionLimits limits);

  // Takes a slot for a connection from `address` when the limits allow it. `exempt` (a trusted
  // load balancer, which speaks for many players) is held only to the total.
  GateVerdict admit(const std::string& address, bool exempt);
  // Gives back the slot that admit() took for `address` with the same `exempt`.
  void release(const std::string& address, bool exempt);
  unsigned open() const;

 private:
  std::string prefixOf(const std::string& address) const;
  static void drop(std::unordered_map<std::string, unsigned>& counts, const std::string& key);

  ConnectionLimits limits_;
  mutable std::mutex mutex_;
  unsigned open_ = 0;
  std::unordered_map<std::string, unsigned> byAddress_;
  std::unordered_map<std::string, unsigned> byPrefix_;
};

}  // namespace velmora::server
