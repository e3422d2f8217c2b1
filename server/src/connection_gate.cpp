/*
 * Counts open connections in total, per address and per network prefix, and refuses new ones at
 * the limits. admit checks and counts under one lock, so two threads cannot both take the last
 * slot; release undoes those counts and must be called once per admitted connection, with the same
 * arguments.
 */
#include "connection_gate.h"

#include "client_address.h"

namespace velmora::server {

const char* gateVerdictName(GateVerdict verdict) {
  switch (verdict) {
    case GateVerdict::admitted: return "admitted";
    case GateVerdict::full: return "connections_total";
    case GateVerdict::perAddress: return "connections_per_address";
    case GateVerdict::perPrefix: return "connections_per_prefix";
    case GateVerdict::reserved: return "connections_reserved";
  }
  return "?";
}

ConnectionGate::ConnectionGate(ConnectionLimits limits) : limits_(limits) {}

std::string ConnectionGate::prefixOf(const std::string& address) const {
  return addressGroup(address, limits_.ipv4PrefixBits, limits_.ipv6PrefixBits);
}

GateVerdict ConnectionGate::admit(const std::string& address, bool exempt) {
  std::lock_guard lock(mutex_);
  if (open_ >= limits_.total) return GateVerdict::full;
  if (!exempt) {
    std::string prefix = prefixOf(address);
    auto a = byAddress_.find(address);
    auto p = byPrefix_.find(prefix);
    // Looked up with find, so that a refused address leaves no zero entry in the map.
    unsigned atAddress = a == byAddress_.end() ? 0 : a->second;
    unsigned inPrefix = p == byPrefix_.end() ? 0 : p->second;
    if (atAddress >= limits_.perAddress) return GateVerdict::perAddress;
    if (inPrefix >= limits_.perPrefix) return GateVerdict::perPrefix;
    // With the defaults this holds from 3584 open connections (3584 + 512 = 4096); a prefix
    // already holding 8 is then refused. Adding avoids the unsigned wrap of total - reserved when
    // reserved is the larger.
    bool inReserve = open_ + limits_.reserved >= limits_.total;
    if (inReserve && inPrefix >= limits_.smallPrefix) return GateVerdict::reserved;
    ++byAddress_[address];
    ++byPrefix_[prefix];
  }
  ++open_;
  return GateVerdict::admitted;
}

void ConnectionGate::drop(std::unordered_map<std::string, unsigned>& counts, const std::string& key) {
  auto it = counts.find(key);
  if (it == counts.end()) return;
  // Entries go when they reach zero, so the maps hold only the addresses connected now.
  if (--it->second == 0) counts.erase(it);
}

void ConnectionGate::release(const std::string& address, bool exempt) {
  std::lock_guard lock(mutex_);
  if (open_ > 0) --open_;
  // Exempt connections were counted only in open_.
  if (exempt) return;
  drop(byAddress_, address);
  drop(byPrefix_, prefixOf(address));
}

unsigned ConnectionGate::open() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace velmora::server
