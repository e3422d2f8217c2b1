/*
 * Counts requests into series that are fixed at construction, and writes everything counted as one
 * text when scraped. countRequest touches only relaxed atomics in a list that no longer grows, so
 * it takes no lock; refusals and readers sit in maps that can grow, under mutex_. render() takes
 * no snapshot first: it reads the counters one after another, so one scrape can mix moments that
 * lie slightly apart.
 */
#include "metrics.h"

#include <cstdio>
#include <memory>

namespace velmora::server {
namespace {

// Nine significant digits: 0.0025 stays 0.0025, and 1234567891 becomes 1.23456789e+09.
std::string number(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

// The help text goes in unescaped, so it must hold no line break.
void header(std::string& out, std::string_view name, std::string_view help, std::string_view type) {
  out.append("# HELP ").append(name).append(" ").append(help).append("\n");
  out.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

}  // namespace

Metrics::Metrics(std::vector<std::string_view> endpoints) {
  // Must stay last: seriesFor() falls back to the last entry.
  endpoints.push_back("other");
  for (std::string_view name : endpoints) {
    // Held by pointer because the atomics in a Series cannot be moved when the vector grows.
    series_.push_back(std::make_unique<Series>());
    series_.back()->name = std::string(name);
  }
}

Metrics::Series& Metrics::seriesFor(std::string_view endpoint) {
  for (auto& s : series_) {
    if (s->name == endpoint) return *s;
  }
  return *series_.back();
}

void Metrics::countRequest(std::string_view endpoint, int status, double seconds) {
  Series& s = seriesFor(endpoint);
  // A status outside 0 to 599 is counted under 0, which keeps the index inside the array.
  s.byStatus[std::size_t(status >= 0 && status < 600 ? status : 0)].fetch_add(1, std::memory_order_relaxed);
  // Bounds are inclusive and a request lands in one bucket: 0.003 s stops at index 3 (0.005), and
  // 20 s passes all 14 bounds into the +Inf one.
  std::size_t bucket = 0;
  while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
  s.buckets[bucket].fetch_add(1, std::memory_order_relaxed);
  s.microseconds.fetch_add(std::uint64_t(seconds * 1e6), std::memory_order_relaxed);
}

void Metrics::countRefusal(std::string_view limit) {
  std::lock_guard lock(mutex_);
  auto it = refusals_.find(limit);
  if (it == refusals_.end()) it = refusals_.emplace(std::string(limit), 0).first;
  ++it->second;
}

void Metrics::setReader(const std::string& name, Reader reader) {
  std::lock_guard lock(mutex_);
  readers_[name] = std::move(reader);
}

void Metrics::setGauge(const std::string& name, const std::string& help, std::function<double()> read) {
  setReader(name, {help, "gauge", std::move(read)});
}

void Metrics::setCounter(const std::string& name, const std::string& help, std::function<double()> read) {
  setReader(name, {help, "counter", std::move(read)});
}

std::string Metrics::render() const {
  std::string out;
  header(out, "velmora_requests_total", "Requests answered, by endpoint and HTTP status.", "counter");
  for (const auto& s : series_) {
    for (std::size_t status = 0; status < s->byStatus.size(); ++status) {
      std::uint64_t n = s->byStatus[status].load(std::memory_order_relaxed);
      if (n == 0) continue;
      out += "velmora_requests_total{endpoint=\"" + s->name + "\",code=\"" + std::to_string(status) + "\"} " +
             std::to_string(n) + "\n";
    }
  }
  header(out, "velmora_request_duration_seconds", "Time from a request's first byte to its answer.",
         "histogram");
  for (const auto& s : series_) {
    // The format wants cumulative buckets, so they are summed here. The count is this same sum, so
    // it equals the +Inf bucket even while requests are being counted.
    std::uint64_t total = 0;
    std::string labels = "endpoint=\"" + s->name + "\"";
    for (std::size_t i = 0; i < s->buckets.size(); ++i) {
      total += s->buckets[i].load(std::memory_order_relaxed);
      std::string le = i < kBuckets.size() ? number(kBuckets[i]) : "+Inf";
      out += "velmora_request_duration_seconds_bucket{" + labels + ",le=\"" + le + "\"} " +
             std::to_string(total) + "\n";
    }
    out += "velmora_request_duration_seconds_sum{" + labels + "} " +
           number(double(s->microseconds.load(std::memory_order_relaxed)) / 1e6) + "\n";
    out += "velmora_request_duration_seconds_count{" + labels + "} " + std::to_string(total) + "\n";
  }
  header(out, "velmora_store_errors_total", "Answers that a failure of the store made (error 300000).",
         "counter");
  out += "velmora_store_errors_total " + std::to_string(storeErrors_.load()) + "\n";
  // Held while the readers run, so a reader must not call countRefusal, setGauge or setCounter,
  // which lock the same mutex.
  std::lock_guard lock(mutex_);
  header(out, "velmora_limit_refusals_total", "Requests and connections refused or ended, by the limit.",
         "counter");
  for (const auto& [limit, n] : refusals_) {
    out += "velmora_limit_refusals_total{limit=\"" + limit + "\"} " + std::to_string(n) + "\n";
  }
  for (const auto& [name, reader] : readers_) {
    header(out, name, reader.help, reader.type);
    out += name + " " + number(reader.read()) + "\n";
  }
  return out;
}

}  // namespace velmora::server
