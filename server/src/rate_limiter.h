// A token bucket per key (the client's address): `burst` requests at once, then one more every
// 60 / perMinute seconds. Thread-safe. Time is passed in so that tests drive it.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // perMinute 0 turns the limit off.
  RateLimiter(unsigned perMinute, unsigned burst);

  // Takes one token for `key`; false when its bucket is empty.
  bool allow(const std::string& key, Clock::time_point now);
  // Whether `key` has a token left, without taking it (for limits counted only on failures).
  bool wouldAllow(const std::string& key, Clock::time_point now);

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  // Drops buckets that have refilled completely, so that the map stays as small as the set of
  // recently active addresses.
  void sweep(Clock::time_point now);

  double perSecond_;
  double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point lastSweep_{};
};

}  // namespace velmora::server
