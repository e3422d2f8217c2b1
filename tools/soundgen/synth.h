// Small synthesis toolkit for the game's sounds: oscillators, envelopes, a resonant filter, a
// deterministic noise source, and a sample buffer that can wrap note tails around its end so that
// a music track loops without a seam.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace soundgen {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz).
double noteFrequency(double midiNote);

// xorshift: the same seed gives the same numbers on every machine and compiler.
class Noise {
 public:
  explicit Noise(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ull) {}
  // Uniform in [-1, 1).
  double next();
  // Uniform in [0, 1).
  double unit() { return (next() + 1.0) * 0.5; }
  int below(int n) { return static_cast<int>(unit() * n); }

 private:
  std::uint64_t state_;
};

// Band-limited pulse (PolyBLEP); width 0.5 gives a square wave.
double pulse(double phase, double phaseStep, double width);
// Band-limited sawtooth (PolyBLEP), phase in [0, 1).
double saw(double phase, double phaseStep);
double triangle(double phase);

// Attack, decay to sustain, release after `hold` seconds; value at time t since the note began.
struct Envelope {
  double attack = 0.005;
  double decay = 0.1;
  double sustain = 0.7;
  double release = 0.1;
  double at(double t, double hold) const;
  double length(double hold) const { return hold + release; }
};

// RBJ band-pass biquad with constant peak gain; frequency may change every sample.
class BandPass {
 public:
  void set(double frequency, double q);
  double process(double x);

 private:
  double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// RBJ low-pass biquad.
class LowPass {
 public:
  void set(double frequency, double q = 0.707);
  double process(double x);

 private:
  double b0_ = 0, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Interleaved samples in [-1, 1] (before normalisation), mono or stereo.
class Buffer {
 public:
  Buffer(int channels, double seconds, bool wrap);
  int channels() const { return channels_; }
  std::size_t frames() const { return frames_; }
  double seconds() const { return static_cast<double>(frames_) / kSampleRate; }
  // Adds a value at frame index; outside the buffer it wraps (looping) or is dropped.
  void add(long frame, double left, double right);
  void add(long frame, double value) { add(frame, value, value); }
  // Scales so that the loudest sample reaches `peak`.
  void normalize(double peak);
  // Short fade in and out against clicks at the ends (not for looping buffers).
  void fadeEdges(double seconds);
  const std::vector<double>& samples() const { return samples_; }

 private:
  int channels_;
  std::size_t frames_;
  bool wrap_;
  std::vector<double> samples_;
};

// 16-bit PCM WAV. False when the file cannot be written.
bool writeWav(const Buffer& buffer, const std::string& path);

}  // namespace soundgen
