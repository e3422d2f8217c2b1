/*
 * Decides per key from token counts that are brought up to date only when the key is used, so no
 * timer is needed. allow() refills and takes, while wouldAllow() works out the same refill without
 * storing it. Both hold the mutex, and sweep() relies on allow() holding it.
 */
#include "rate_limiter.h"

#include <algorithm>

namespace velmora::server {

// A burst of 0 becomes 1, as a smaller bucket could never hold a whole token.
RateLimiter::RateLimiter(unsigned perMinute, unsigned burst)
    : perSecond_(perMinute / 60.0), burst_(std::max(1u, burst)) {}

bool RateLimiter::allow(const std::string& key, Clock::time_point now) {
  if (perSecond_ <= 0) return true;
  std::lock_guard lock(mutex_);
  sweep(now);
  auto [it, added] = buckets_.try_emplace(key, Bucket{burst_, now});
  Bucket& b = it->second;
  if (!added) {
    double elapsed = std::chrono::duration<double>(now - b.last).count();
    // At 30 per minute, 4 seconds add 2 tokens, capped at burst_.
    b.tokens = std::min(burst_, b.tokens + std::max(0.0, elapsed) * perSecond_);
    b.last = now;
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

bool RateLimiter::wouldAllow(const std::string& key, Clock::time_point now) {
  if (perSecond_ <= 0) return true;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return true;
  double elapsed = std::chrono::duration<double>(now - it->second.last).count();
  return it->second.tokens + std::max(0.0, elapsed) * perSecond_ >= 1.0;
}

void RateLimiter::sweep(Clock::time_point now) {
  if (now - lastSweep_ < std::chrono::seconds(60)) return;
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    double elapsed = std::chrono::duration<double>(now - entry.second.last).count();
    return entry.second.tokens + elapsed * perSecond_ >= burst_;
  });
}

}  // namespace velmora::server
