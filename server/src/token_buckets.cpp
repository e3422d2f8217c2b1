/*
 * Keeps a token count per key and refills it lazily, from the time elapsed when a key is next
 * used, so no timer runs. Takes, returns, checks and purges share one map under one mutex.
 */
#include "token_buckets.h"

#include <algorithm>

namespace velmora::server {

const std::string& TokenBuckets::bucketKey(const std::string& key,
                                           const std::vector<std::string>& wider) const {
  if (cap_ == 0 || wider.empty() || buckets_.count(key) || buckets_.size() < cap_) return key;
  for (const std::string& w : wider) {
    if (buckets_.count(w)) return w;
  }
  // With a cap of 100 and two wider keys, 150 buckets give the first wider key, 200 or more the
  // last.
  for (std::size_t i = 0; i + 1 < wider.size(); ++i) {
    if (buckets_.size() < cap_ * (i + 2)) return wider[i];
  }
  return wider.back();
}

bool TokenBuckets::take(const std::string& key, double now, const BudgetRule& rule,
                        const std::vector<std::string>& wider) {
  if (rule.perSecond <= 0) return true;
  std::lock_guard lock(mutex_);
  auto [it, added] = buckets_.try_emplace(bucketKey(key, wider), Bucket{rule.burst, now, now});
  Bucket& b = it->second;
  if (!added) {
    // At 0.5 per second and a burst of 5, 1 token becomes 3 after 4 seconds; the take leaves 2,
    // full again 6 seconds later. A clock that steps back adds nothing.
    b.tokens = std::min(rule.burst, b.tokens + std::max(0.0, now - b.last) * rule.perSecond);
    b.last = std::max(b.last, now);
  }
  if (b.tokens < 1.0) return false;
  b.tokens -= 1.0;
  b.fullAt = b.last + (rule.burst - b.tokens) / rule.perSecond;
  return true;
}

void TokenBuckets::giveBack(const std::string& key, const BudgetRule& rule,
                            const std::vector<std::string>& wider) {
  if (rule.perSecond <= 0) return;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  for (std::size_t i = 0; it == buckets_.end() && i < wider.size(); ++i) it = buckets_.find(wider[i]);
  // fullAt stays as it was, so a purge may come later than the real refill, never sooner. Without
  // a bucket there is nothing to add to, since a missing one counts as full.
  if (it != buckets_.end()) it->second.tokens = std::min(rule.burst, it->second.tokens + 1.0);
}

bool TokenBuckets::hasToken(const std::string& key, double now, const BudgetRule& rule) {
  if (rule.perSecond <= 0) return true;
  std::lock_guard lock(mutex_);
  auto it = buckets_.find(key);
  if (it == buckets_.end()) return true;
  const Bucket& b = it->second;
  return std::min(rule.burst, b.tokens + std::max(0.0, now - b.last) * rule.perSecond) >= 1.0;
}

int TokenBuckets::purge(double now, int limit) {
  std::lock_guard lock(mutex_);
  int removed = 0;
  for (auto it = buckets_.begin(); it != buckets_.end() && removed < limit;) {
    // No rule is passed here, so the moment stored by the last successful take decides.
    if (it->second.fullAt <= now) {
      it = buckets_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

std::size_t TokenBuckets::size() {
  std::lock_guard lock(mutex_);
  return buckets_.size();
}

}  // namespace velmora::server
