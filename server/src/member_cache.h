// Members as the store last gave them, so that a version check need not read the store. Only a
// store that is the sole writer of its data keeps one (SQLite): every change to a member passes
// through it and evicts the member before the change is answered, so no answer ever comes from a
// stale entry. Thread-safe; bounded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "storage.h"

namespace velmora::server {

class MemberCache {
 public:
  using Generation = std::uint64_t;

  std::optional<MemberRecord> find(std::int64_t id);
  // Read before the store is read: an eviction after it keeps that read out of the cache.
  Generation generation() const { return generation_.load(std::memory_order_acquire); }
  // Keeps what the store answered, unless a member was evicted since `seen` (the read may predate
  // that change).
  void keep(const MemberRecord& record, Generation seen);
  // After the member changed in the store, before the change is answered.
  void evict(std::int64_t id);

 private:
  static constexpr std::size_t kShards = 16;
  static constexpr std::size_t kMaxPerShard = 1 << 16;
  struct Shard {
    std::mutex mutex;
    std::unordered_map<std::int64_t, MemberRecord> members;
  };
  Shard& shardOf(std::int64_t id) { return shards_[std::uint64_t(id) % kShards]; }

  std::array<Shard, kShards> shards_;
  std::atomic<Generation> generation_{0};
};

}  // namespace velmora::server
