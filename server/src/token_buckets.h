// Token buckets by key on a clock of seconds given by the caller: `burst` tokens at once, then
// `perSecond` more each second. Thread-safe. The store keeps the per-address transfer budgets in
// these when it is the only process on its data (SQLite); the server keeps its hash budget in one.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::server {

struct BudgetRule {
  double perSecond = 0;  // 0: no limit, every take succeeds
  double burst = 1;
};

class TokenBuckets {
 public:
  // Takes one token from `key`'s bucket; false (nothing taken) when it holds less than one.
  bool take(const std::string& key, double now, const BudgetRule& rule);
  // Puts back a token taken earlier (a request that turned out to cost nothing).
  void giveBack(const std::string& key, const BudgetRule& rule);
  // Drops at most `limit` buckets that have refilled by `now` (a missing bucket is a full one), so
  // that the map stays as small as the set of recent keys; returns how many went. The store's
  // sweeper calls it, never a request.
  int purge(double now, int limit);
  std::size_t size();

 private:
  struct Bucket {
    double tokens;
    double last;
    double fullAt;  // when it is full again, refilled at the rate it was last taken at
  };

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace velmora::server
