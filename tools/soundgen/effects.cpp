// Short effects: clicks, pops, chimes, a coin, a burst and a camera shutter. Mono, each under two
// seconds, faded at both ends against clicks.
#include <algorithm>
#include <cmath>

#include "instruments.h"
#include "sounds.h"

namespace soundgen {

namespace {

// A sine whose pitch glides exponentially from `from` to `to` Hz over the sound, with a
// percussive decay.
void sweep(Buffer& out, double start, double seconds, double from, double to, double gain, double decayRate) {
  double phase = 0;
  const long first = std::lround(start * kSampleRate);
  const long count = std::lround(seconds * kSampleRate);
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double f = from * std::pow(to / from, t / seconds);
    phase += f / kSampleRate;
    const double attack = std::min(1.0, t / 0.002);
    out.add(first + i, std::sin(2 * kPi * phase) * attack * std::exp(-t * decayRate) * gain);
  }
}

// Filtered noise with an exponential decay.
void burst(Buffer& out, double start, double seconds, double centre, double q, double gain, double decayRate,
           std::uint64_t seed) {
  Noise noise(seed);
  BandPass filter;
  filter.set(centre, q);
  const long first = std::lround(start * kSampleRate);
  const long count = std::lround(seconds * kSampleRate);
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    out.add(first + i, filter.process(noise.next()) * std::exp(-t * decayRate) * gain);
  }
}

Buffer finished(Buffer out) {
  out.fadeEdges(0.003);
  out.normalize(0.8);
  return out;
}

}  // namespace

Buffer effect(int number) {
  switch (number) {
    case 1: {  // open: a bright rising blip
      Buffer out(1, 0.14, false);
      sweep(out, 0, 0.12, 700, 1500, 0.8, 18);
      burst(out, 0, 0.01, 3000, 1.0, 0.3, 300, 11);
      return finished(std::move(out));
    }
    case 2: {  // close: the same blip falling
      Buffer out(1, 0.16, false);
      sweep(out, 0, 0.14, 1300, 600, 0.8, 16);
      return finished(std::move(out));
    }
    case 3: {  // pop: a quick bubble
      Buffer out(1, 0.12, false);
      sweep(out, 0, 0.1, 280, 950, 1.0, 30);
      return finished(std::move(out));
    }
    case 4: {  // start: a two-note chime
      Buffer out(1, 1.1, false);
      bell(out, Note{0.0, 0.15, 84, 0.5, 0});
      bell(out, Note{0.12, 0.3, 91, 0.5, 0});
      return finished(std::move(out));
    }
    case 5: {  // a softer, lower pop
      Buffer out(1, 0.14, false);
      sweep(out, 0, 0.12, 200, 620, 1.0, 26);
      return finished(std::move(out));
    }
    case 6: {  // harvest: a coin
      Buffer out(1, 0.5, false);
      Note first{0.0, 0.07, 83, 0.4, 0};
      Note second{0.07, 0.32, 88, 0.4, 0};
      lead(out, first);
      lead(out, second);
      return finished(std::move(out));
    }
    case 7: {  // purchase: three quick rising notes and a shimmer
      Buffer out(1, 0.9, false);
      const double notes[] = {79, 84, 88, 91};
      for (int i = 0; i < 4; ++i) bell(out, Note{i * 0.06, 0.08, notes[i], 0.4, 0});
      burst(out, 0.2, 0.5, 8000, 2.0, 0.25, 8, 71);
      return finished(std::move(out));
    }
    case 8: {  // discovery: a rising arpeggio of bells
      Buffer out(1, 1.5, false);
      const double notes[] = {72, 76, 79, 84, 88};
      for (int i = 0; i < 5; ++i) bell(out, Note{i * 0.09, 0.2 + i * 0.05, notes[i], 0.35, 0});
      return finished(std::move(out));
    }
    case 9: {  // the machine breaks: a thump, a falling crackle and sparkles
      Buffer out(1, 1.2, false);
      kick(out, 0, 0.9);
      Noise rng(99);
      burst(out, 0, 0.6, 1200, 0.5, 0.8, 7, 91);
      sweep(out, 0, 0.5, 900, 150, 0.4, 5);
      for (int i = 0; i < 6; ++i) bell(out, Note{0.15 + i * 0.07, 0.05, 88.0 + rng.below(8), 0.15, 0});
      return finished(std::move(out));
    }
    case 10: {  // tap: a wooden knock
      Buffer out(1, 0.13, false);
      sweep(out, 0, 0.12, 420, 300, 1.0, 40);
      burst(out, 0, 0.03, 2500, 1.5, 0.6, 150, 101);
      return finished(std::move(out));
    }
    default:
      return Buffer(1, 0.1, false);
  }
}

Buffer cameraShutter() {
  Buffer out(1, 0.3, false);
  burst(out, 0.0, 0.05, 3500, 1.2, 1.0, 90, 201);
  burst(out, 0.0, 0.03, 900, 1.0, 0.6, 120, 202);
  burst(out, 0.1, 0.07, 2800, 1.2, 0.8, 70, 203);
  burst(out, 0.1, 0.04, 700, 1.0, 0.5, 100, 204);
  return finished(std::move(out));
}

}  // namespace soundgen
