// The wall clock and the source of chance the game draws from.
//
// The game never reads the system clock or a random device directly: it asks engine::wallClock()
// and engine::uniformRandom(). Tests install a ManualClock and a ScriptedRandom to replay a play
// session exactly. Both are main-thread services.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <random>
#include <string>

namespace engine {

class Clock {
 public:
  virtual ~Clock() = default;
  // Whole seconds since the Unix epoch.
  virtual std::int64_t now() const = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t now() const override;
};

// A clock that only moves when told to.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t start = 1'700'000'000) : now_(start) {}
  std::int64_t now() const override { return now_; }
  void set(std::int64_t t) { now_ = t; }
  void advance(std::int64_t seconds) { now_ += seconds; }

 private:
  std::int64_t now_;
};

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A uniform number in [0, 1).
  virtual double next() = 0;
};

class SystemRandom final : public RandomSource {
 public:
  explicit SystemRandom(std::uint64_t seed);
  SystemRandom();
  double next() override;

 private:
  std::mt19937_64 engine_;
};

// Returns scripted values in order; when the script runs out it returns `fallback` (0 by default),
// so a test that under-scripts gets a predictable value instead of noise.
class ScriptedRandom final : public RandomSource {
 public:
  void push(double u) { values_.push_back(u); }
  void push(std::initializer_list<double> us) { values_.insert(values_.end(), us); }
  void setFallback(double u) { fallback_ = u; }
  double next() override;
  std::size_t remaining() const { return values_.size(); }
  std::size_t drawn() const { return drawn_; }

 private:
  std::deque<double> values_;
  double fallback_ = 0;
  std::size_t drawn_ = 0;
};

Clock& wallClock();
void setWallClock(std::shared_ptr<Clock> clock);  // nullptr restores the system clock
double uniformRandom();
RandomSource& randomSource();
void setRandomSource(std::shared_ptr<RandomSource> source);  // nullptr restores the system source

// `bytes` bytes from the system's random generator as lowercase hex: for identifiers that must
// not be guessed (a request id that stands for the player), never for the game's chance, which
// stays scripted in tests. Any thread.
std::string unguessableHex(std::size_t bytes);

}  // namespace engine
