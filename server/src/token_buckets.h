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

 private:
  struct Bucket {
    double tokens;
    double last;
  };
  // Drops buckets that have refilled, so that the map stays as small as the set of recent keys.
  void sweep(double now, const BudgetRule& rule);

  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  double lastSweep_ = 0;
};

}  // namespace velmora::server
