// Token buckets by key on a clock of seconds given by the caller: `burst` tokens at once, then
// `perSecond` more each second. Thread-safe. The store keeps the per-address transfer budgets in
// these when it is the only process on its data (SQLite); the server keeps its hash budget in one.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora::server {

struct BudgetRule {
  double perSecond = 0;  // 0: no limit, every take succeeds
  double burst = 1;
};

class TokenBuckets {
 public:
  // cap 0: a bucket for every key. Otherwise, once `cap` buckets are held, a new key shares the
  // bucket of its first wider key (an address's wider network) instead, and once twice as many
  // are held, of the next; the widest is always kept. So a flood of new keys costs the flood's
  // own budget, not more memory.
  explicit TokenBuckets(std::size_t cap = 0) : cap_(cap) {}

  // Takes one token from `key`'s bucket (or the wider one it shares, see above); false (nothing
  // taken) when it holds less than one. `wider`: the key's wider keys, narrowest first.
  bool take(const std::string& key, double now, const BudgetRule& rule,
            const std::vector<std::string>& wider = {});
  // Puts back a token taken earlier (a request that turned out to cost nothing).
  void giveBack(const std::string& key, const BudgetRule& rule, const std::vector<std::string>& wider = {});
  // Whether the bucket `key` takes from holds a token, without taking it.
  bool hasToken(const std::string& key, double now, const BudgetRule& rule);
  // Drops at most `limit` buckets that have refilled by `now` (a missing bucket is a full one), so
  // that the map stays as small as the set of recent keys; returns how many went. The store's
  // sweeper calls it, never a request.
  int purge(double now, int limit);
  std::size_t size();

 private:
  // The key whose bucket a take of `key` uses (mutex_ held).
  const std::string& bucketKey(const std::string& key, const std::vector<std::string>& wider) const;

  struct Bucket {
    double tokens;
    double last;
    double fullAt;  // when it is full again, refilled at the rate it was last taken at
  };

  std::size_t cap_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace velmora::server
