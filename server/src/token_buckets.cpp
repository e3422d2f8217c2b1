#include "token_buckets.h"

#include <algorithm>

namespace velmora::server {

bool TokenBuckets::take(const std::string& key, double now, const BudgetRule& rule) {
  if (rule.perSecond <= 0) return true;
  std::lock_guard lock(mutex_);
  sweep(now, rule);
  auto [it, added] = buckets_.try_emplace(key, Bucket{rule.burst, now});
  Bucket& b = it->second;
  if (!added) {
    b.tokens = std::min(rule.burst, b.tokens + std::max(0.0, now - b.last) * rule.perSecond);
    b.last = std::max(b.last, now);
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  return true;
}

void TokenBuckets::giveBack(const std::string& key, const BudgetRule& rule) {
  if (rule.perSecond <= 0) return;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it != buckets_.end()) it->second.tokens = std::min(rule.burst, it->second.tokens + 1.0);
}

void TokenBuckets::sweep(double now, const BudgetRule& rule) {
  if (now - lastSweep_ < 60) return;
  lastSweep_ = now;
  std::erase_if(buckets_, [&](const auto& entry) {
    return entry.second.tokens + (now - entry.second.last) * rule.perSecond >= rule.burst;
  });
}

}  // namespace velmora::server
