// The server's counters and gauges, rendered in Prometheus' text exposition format for GET
// /metrics: requests by endpoint and status with latency histograms, refusals by limit, store
// errors and retries, and gauges that read a value when scraped (open connections, the password
// hash queue, ...). Counting is lock-free for requests, which every request thread does.
// Thread-safe.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

class Metrics {
 public:
  // One series per name in `endpoints` (the routes' names), and "other" for unknown paths.
  explicit Metrics(std::vector<std::string_view> endpoints);

  // A request to `endpoint` answered with `status` after `seconds`.
  void countRequest(std::string_view endpoint, int status, double seconds);
  // A request or connection refused by `limit` ("signups", "connections_per_prefix", ...).
  void countRefusal(std::string_view limit);
  // An answer that the store's failure made (error 300000).
  void countStoreError() { storeErrors_.fetch_add(1, std::memory_order_relaxed); }
  // A gauge or counter read when scraped; a second call with the same name replaces the first,
  // so that a part that starts later (a password hash pool) can take over a gauge.
  void setGauge(const std::string& name, const std::string& help, std::function<double()> read);
  void setCounter(const std::string& name, const std::string& help, std::function<double()> read);

  std::string render() const;

 private:
  static constexpr std::array<double, 14> kBuckets = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                      0.1,    0.25,  0.5,    1,     2.5,  5,     10};
  struct Series {
    std::string name;
    std::array<std::atomic<std::uint64_t>, 600> byStatus{};  // HTTP status 0 to 599
    std::array<std::atomic<std::uint64_t>, kBuckets.size() + 1> buckets{};
    std::atomic<std::uint64_t> microseconds{0};
  };
  struct Reader {
    std::string help, type;
    std::function<double()> read;
  };
  Series& seriesFor(std::string_view endpoint);
  void setReader(const std::string& name, Reader reader);

  std::vector<std::unique_ptr<Series>> series_;
  std::atomic<std::uint64_t> storeErrors_{0};
  mutable std::mutex mutex_;  // guards refusals_ and readers_
  std::map<std::string, std::uint64_t, std::less<>> refusals_;
  std::map<std::string, Reader> readers_;
};

}  // namespace velmora::server
