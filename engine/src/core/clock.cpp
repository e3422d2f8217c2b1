/*
 * Supplies wall time and random numbers through sources that can be swapped, for example for
 * scripted ones. Each source sits in a function-local static slot, created on first use, and
 * passing null to a setter puts a fresh system source back. unguessableHex does not use the slot,
 * so replacing the random source leaves it unaffected.
 */
#include "engine/clock.h"

#include <ctime>

namespace engine {

// A 32-bit time_t ends in January 2038. 32-bit glibc builds compile with _TIME_BITS=64
// (cmake/toolchain-armhf.cmake); Android's 32-bit ABI has no 64-bit time_t at all.
#if !(defined(__ANDROID__) && !defined(__LP64__))
static_assert(sizeof(std::time_t) >= 8, "a 32-bit build needs -D_TIME_BITS=64 -D_FILE_OFFSET_BITS=64");
#endif

std::int64_t SystemClock::now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

SystemRandom::SystemRandom(std::uint64_t seed) : engine_(seed) {}
SystemRandom::SystemRandom() : engine_(std::random_device{}()) {}

double SystemRandom::next() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
}

double ScriptedRandom::next() {
  // Counts draws answered by the fallback as well as those taken from the list.
  ++drawn_;
  if (values_.empty()) return fallback_;
  const double u = values_.front();
  values_.pop_front();
  return u;
}

namespace {
std::shared_ptr<Clock>& clockSlot() {
  static std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}
std::shared_ptr<RandomSource>& randomSlot() {
  static std::shared_ptr<RandomSource> source = std::make_shared<SystemRandom>();
  return source;
}
}  // namespace

Clock& wallClock() { return *clockSlot(); }
// The slot gives up its hold on the previous clock, so a reference obtained from wallClock()
// should not be kept across this call.
void setWallClock(std::shared_ptr<Clock> clock) {
  clockSlot() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}
RandomSource& randomSource() { return *randomSlot(); }
double uniformRandom() { return randomSlot()->next(); }
void setRandomSource(std::shared_ptr<RandomSource> source) {
  randomSlot() = source ? std::move(source) : std::make_shared<SystemRandom>();
}

std::string unguessableHex(std::size_t bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device device;  // the system's generator (getrandom on Linux and Android)
  std::string hex;
  // Two digits stand for one byte and each word gives up to four bytes, lowest first. For 5 bytes
  // the first word fills 8 digits, the second adds 2 and its rest is dropped.
  while (hex.size() < 2 * bytes) {
    const unsigned int word = device();
    for (int i = 0; i < 4 && hex.size() < 2 * bytes; ++i) {
      const unsigned int byte = (word >> (8 * i)) & 0xffu;
      hex.push_back(kDigits[byte >> 4]);
      hex.push_back(kDigits[byte & 0xfu]);
    }
  }
  return hex;
}

}  // namespace engine
