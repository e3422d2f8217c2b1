/*
 * Turns notes and drum hits into samples. Each voice gives its waveform as a function of time, and
 * render calls that function frame by frame, applies gain and pan, and adds the result to the
 * buffer, so notes may overlap. Phase, filter memory and noise belong to a single note and advance
 * with each call, so the frames must be visited once each, in order.
 */
#include "instruments.h"

#include <cmath>

namespace soundgen {

namespace {

long frameAt(double seconds) { return std::lround(seconds * kSampleRate); }

// Equal-power pan gains.
void panGains(double pan, double& left, double& right) {
  // Pan 0 gives an angle of pi/4 and about 0.707 on both sides; pan -1 gives 1 and 0. The squares
  // of the two gains add up to 1, which keeps the power steady across the stereo field.
  const double angle = (pan + 1.0) * 0.25 * kPi;
  left = std::cos(angle);
  right = std::sin(angle);
}

// Runs `sample(t)` for every frame of a note and adds it to the buffer with pan and gain.
template <class Fn>
void render(Buffer& out, const Note& note, double seconds, Fn sample) {
  double left, right;
  panGains(note.pan, left, right);
  const long first = frameAt(note.start);
  const long count = frameAt(seconds);
  for (long i = 0; i < count; ++i) {
    const double value = sample(static_cast<double>(i) / kSampleRate) * note.gain;
    out.add(first + i, value * left, value * right);
  }
}

}  // namespace

void lead(Buffer& out, const Note& note) {
  const Envelope env{0.006, 0.12, 0.55, 0.09};
  const double f = noteFrequency(note.midi);
  LowPass tone;
  tone.set(4200);
  double phase = 0;
  // The rendered time includes the release, so a 0.25 second note runs for 0.34 seconds and fades
  // out instead of being cut off.
  render(out, note, env.length(note.length), [&](double t) {
    const double vibrato = t > 0.18 ? 0.004 * std::sin(2 * kPi * 5.5 * t) : 0.0;
    const double step = f * (1.0 + vibrato) / kSampleRate;
    // Summing steps keeps the wave continuous while vibrato changes the pitch.
    phase += step;
    const double wave = 0.6 * pulse(phase, step, 0.3) + 0.4 * triangle(phase);
    return tone.process(wave) * env.at(t, note.length);
  });
}

void keys(Buffer& out, const Note& note) {
  const Envelope env{0.004, 0.7, 0.25, 0.25};
  const double f = noteFrequency(note.midi);
  render(out, note, env.length(note.length), [&](double t) {
    const double index = 0.3 + 1.6 * std::exp(-t * 6.0);
    const double modulator = std::sin(2 * kPi * f * t);
    const double carrier = std::sin(2 * kPi * f * t + index * modulator);
    return carrier * env.at(t, note.length);
  });
}

void bass(Buffer& out, const Note& note) {
  const Envelope env{0.005, 0.18, 0.75, 0.05};
  const double f = noteFrequency(note.midi);
  LowPass tone;
  tone.set(1100);
  double phase = 0;
  render(out, note, env.length(note.length), [&](double t) {
    phase += f / kSampleRate;
    const double wave = 0.7 * triangle(phase) + 0.3 * std::sin(2 * kPi * phase);
    return tone.process(wave) * env.at(t, note.length);
  });
}

void bell(Buffer& out, const Note& note) {
  const double f = noteFrequency(note.midi);
  // The decay below is scaled to this total time, so it has fallen to exp(-5), about 0.7 percent,
  // at the end whatever the note's length.
  const double seconds = note.length + 0.6;
  render(out, note, seconds, [&](double t) {
    const double attack = std::min(1.0, t / 0.002);
    const double decay = std::exp(-t * 5.0 / seconds);
    const double index = 1.2 * std::exp(-t * 8.0);
    const double modulator = std::sin(2 * kPi * f * 3.5 * t);
    return std::sin(2 * kPi * f * t + index * modulator) * attack * decay;
  });
}

void brass(Buffer& out, const Note& note) {
  const Envelope env{0.04, 0.15, 0.8, 0.12};
  const double f = noteFrequency(note.midi);
  LowPass tone;
  double phase = 0;
  render(out, note, env.length(note.length), [&](double t) {
    const double level = env.at(t, note.length);
    // The cutoff follows the envelope: 500 Hz at silence, 4300 Hz at the peak and 3540 Hz at the
    // 0.8 sustain level.
    tone.set(500 + 3800 * level, 1.1);
    const double vibrato = t > 0.25 ? 0.006 * std::sin(2 * kPi * 5.0 * t) : 0.0;
    const double step = f * (1.0 + vibrato) / kSampleRate;
    phase += step;
    // The phase stays unwrapped because the second, slightly detuned saw scales it; wrapping it
    // first would make phase * 1.003 jump at each cycle.
    const double wave = saw(phase, step) + 0.5 * saw(phase * 1.003 + 0.3, step);
    return tone.process(wave) * level * 0.6;
  });
}

void kick(Buffer& out, double start, double gain) {
  // The zero length and pitch have no effect, since render reads only start, gain and pan from the
  // note.
  const Note at{start, 0, 0, gain, 0};
  double phase = 0;
  render(out, at, 0.3, [&](double t) {
    const double f = 45.0 + 110.0 * std::exp(-t * 30.0);
    phase += f / kSampleRate;
    return std::sin(2 * kPi * phase) * std::exp(-t * 14.0);
  });
}

void snare(Buffer& out, double start, double gain, std::uint64_t seed) {
  const Note at{start, 0, 0, gain, 0.1};
  Noise noise(seed);
  BandPass body;
  body.set(1900, 0.8);
  render(out, at, 0.2, [&](double t) {
    const double rattle = body.process(noise.next()) * std::exp(-t * 22.0);
    const double tone = std::sin(2 * kPi * 190.0 * t) * std::exp(-t * 30.0);
    return 1.6 * rattle + 0.5 * tone;
  });
}

void hat(Buffer& out, double start, double gain, std::uint64_t seed) {
  const Note at{start, 0, 0, gain, -0.25};
  Noise noise(seed);
  LowPass low;
  low.set(7000);
  render(out, at, 0.06, [&](double t) {
    const double n = noise.next();
    // Subtracting the low-passed noise from the noise itself leaves mainly the high part.
    return (n - low.process(n)) * std::exp(-t * 70.0);
  });
}

}  // namespace soundgen
