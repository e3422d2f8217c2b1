/*
 * Generates, shapes, mixes and stores sound one sample at a time. Oscillators take their phase in
 * cycles rather than radians, and the phase step tells them how wide to smooth a jump. Noise and
 * the filters keep state between calls, so each object should serve one signal, and a filter
 * outputs silence until set has been called. Buffer sums everything as doubles without limiting;
 * normalize then brings the peak into range before writeWav converts to 16 bits.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace soundgen {

double noteFrequency(double midiNote) { return 440.0 * std::pow(2.0, (midiNote - 69.0) / 12.0); }

double Noise::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 7;
  state_ ^= state_ << 17;
  // The top 53 bits fit a double exactly; dividing by 2^52 gives [0, 2), and subtracting 1 gives
  // [-1, 1).
  return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 52) - 1.0;
}

namespace {

// The PolyBLEP correction that removes most of the aliasing of a hard step at phase 0.
double polyBlep(double t, double dt) {
  if (dt <= 0) return 0;
  // Within one step after the wrap the correction rises from -1 to 0, and within one step before
  // it from 0 to 1. For a saw, both sides of the jump therefore meet near 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0;
}

double wrapPhase(double p) { return p - std::floor(p); }

}  // namespace

double saw(double phase, double phaseStep) {
  phase = wrapPhase(phase);
  return 2.0 * phase - 1.0 - polyBlep(phase, phaseStep);
}

double pulse(double phase, double phaseStep, double width) {
  phase = wrapPhase(phase);
  double value = phase < width ? 1.0 : -1.0;
  value += polyBlep(phase, phaseStep);
  // The shift moves the falling edge at width to phase 0; the correction is subtracted because
  // this step goes down.
  value -= polyBlep(wrapPhase(phase - width + 1.0), phaseStep);
  return value;
}

double triangle(double phase) {
  phase = wrapPhase(phase);
  return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
}

double Envelope::at(double t, double hold) const {
  if (t < 0) return 0;
  auto held = [&](double u) {
    if (u < attack) return u / attack;
    u -= attack;
    if (u < decay) return 1.0 - (1.0 - sustain) * (u / decay);
    return sustain;
  };
  if (t < hold) return held(t);
  const double fromRelease = t - hold;
  if (fromRelease >= release) return 0;
  // The release starts from the level reached at hold, not from sustain, so a short note does not
  // jump. With an attack of 0.006 and a hold of 0.003 it falls from 0.5.
  return held(hold) * (1.0 - fromRelease / release);
}

void BandPass::set(double frequency, double q) {
  // Keeps the frequency above zero and below half the sample rate, at most 19845 Hz. Only
  // coefficients change here, so retuning in mid-note keeps the filter's history.
  frequency = std::clamp(frequency, 20.0, kSampleRate * 0.45);
  const double w = 2.0 * kPi * frequency / kSampleRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  b0_ = alpha / a0;
  b2_ = -alpha / a0;
  a1_ = -2.0 * std::cos(w) / a0;
  a2_ = (1.0 - alpha) / a0;
}

double BandPass::process(double x) {
  const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  // The older value must be shifted first, or x1_ would be lost.
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

void LowPass::set(double frequency, double q) {
  frequency = std::clamp(frequency, 20.0, kSampleRate * 0.45);
  const double w = 2.0 * kPi * frequency / kSampleRate;
  const double alpha = std::sin(w) / (2.0 * q);
  const double c = std::cos(w);
  const double a0 = 1.0 + alpha;
  b0_ = (1.0 - c) / 2.0 / a0;
  b1_ = (1.0 - c) / a0;
  b2_ = b0_;
  a1_ = -2.0 * c / a0;
  a2_ = (1.0 - alpha) / a0;
}

double LowPass::process(double x) {
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

Buffer::Buffer(int channels, double seconds, bool wrap)
    : channels_(channels),
      frames_(static_cast<std::size_t>(std::llround(seconds * kSampleRate))),
      wrap_(wrap),
      samples_(frames_ * static_cast<std::size_t>(channels), 0.0) {}

void Buffer::add(long frame, double left, double right) {
  const long count = static_cast<long>(frames_);
  if (count == 0) return;
  if (frame < 0 || frame >= count) {
    if (!wrap_) return;
    // The remainder keeps the sign of frame, so negatives need the extra step: with 100 frames, -5
    // becomes 95 and 250 becomes 50.
    frame %= count;
    if (frame < 0) frame += count;
  }
  const std::size_t at = static_cast<std::size_t>(frame) * static_cast<std::size_t>(channels_);
  if (channels_ == 1) {
    // Averaging leaves a value added equally to both sides unchanged.
    samples_[at] += 0.5 * (left + right);
  } else {
    samples_[at] += left;
    samples_[at + 1] += right;
  }
}

void Buffer::normalize(double peak) {
  double loudest = 0;
  for (double s : samples_) loudest = std::max(loudest, std::fabs(s));
  // A silent buffer stays as it is, which also avoids dividing by zero.
  if (loudest <= 0) return;
  const double gain = peak / loudest;
  for (double& s : samples_) s *= gain;
}

void Buffer::fadeEdges(double seconds) {
  // Capping at half the length keeps the two fades from overlapping in very short buffers.
  const std::size_t fade = std::min(frames_ / 2, static_cast<std::size_t>(seconds * kSampleRate));
  for (std::size_t i = 0; i < fade; ++i) {
    const double g = static_cast<double>(i) / static_cast<double>(fade);
    for (int c = 0; c < channels_; ++c) {
      samples_[i * channels_ + c] *= g;
      samples_[(frames_ - 1 - i) * channels_ + c] *= g;
    }
  }
}

namespace {

void putLe(std::FILE* f, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), f);
}

}  // namespace

bool writeWav(const Buffer& buffer, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const auto channels = static_cast<std::uint32_t>(buffer.channels());
  const auto dataBytes = static_cast<std::uint32_t>(buffer.samples().size() * 2);
  std::fputs("RIFF", f);
  // The 36 bytes are the rest of the header after this size field: 4 for WAVE, 24 for the format
  // chunk and 8 for the data chunk's header.
  putLe(f, 36 + dataBytes, 4);
  std::fputs("WAVEfmt ", f);
  putLe(f, 16, 4);
  putLe(f, 1, 2);  // PCM
  putLe(f, channels, 2);
  putLe(f, kSampleRate, 4);
  putLe(f, kSampleRate * channels * 2, 4);
  putLe(f, channels * 2, 2);
  putLe(f, 16, 2);
  std::fputs("data", f);
  putLe(f, dataBytes, 4);
  for (double s : buffer.samples()) {
    // Clamping comes first because a value beyond full scale would not fit in 16 bits.
    const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
    putLe(f, static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) & 0xFFFF, 2);
  }
  const bool ok = std::ferror(f) == 0;
  // fclose runs first so that the file is closed even after an error, and its own failure counts
  // because it flushes the last bytes.
  return std::fclose(f) == 0 && ok;
}

}  // namespace soundgen
