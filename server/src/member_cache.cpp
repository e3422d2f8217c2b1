#include "member_cache.h"

namespace velmora::server {

std::optional<MemberRecord> MemberCache::find(std::int64_t id) {
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  auto it = shard.members.find(id);
  if (it == shard.members.end()) return std::nullopt;
  return it->second;
}

void MemberCache::keep(const MemberRecord& record, Generation seen) {
  Shard& shard = shardOf(record.id);
  std::lock_guard lock(shard.mutex);
  // Checked under the shard's lock, which evict() holds while it counts: an eviction either comes
  // after this entry (and removes it) or before the check (and keeps it out).
  if (generation_.load(std::memory_order_acquire) != seen) return;
  // A full shard starts again empty: cheaper than tracking use, and the store still answers.
  if (shard.members.size() >= kMaxPerShard) shard.members.clear();
  shard.members[record.id] = record;
}

void MemberCache::evict(std::int64_t id) {
  Shard& shard = shardOf(id);
  std::lock_guard lock(shard.mutex);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  shard.members.erase(id);
}

}  // namespace velmora::server
