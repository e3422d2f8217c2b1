// The jingles: a brass fanfare, and small voice clips made by a buzzing source (a sawtooth at the
// voice's pitch, plus breath noise) through three resonant filters at the formants of a vowel.
// Pitch, vowel, loudness and breath glide between keyframes, which gives the cat-like "meow"
// (closed vowel, open "a", closing "u" with the pitch rising and falling) and short cries.
#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "instruments.h"
#include "sounds.h"

namespace soundgen {

namespace {

struct Vowel {
  double f1, f2, f3;
};

// Formant frequencies of a small voice (higher than an adult's).
const std::map<char, Vowel>& vowels() {
  static const std::map<char, Vowel> table = {
      {'a', {1000, 1600, 3200}}, {'e', {600, 2300, 3300}}, {'i', {400, 2900, 3700}},
      {'o', {620, 1050, 3000}},  {'u', {430, 950, 2800}},  {'m', {380, 1400, 2900}},
  };
  return table;
}

struct Key {
  double time;   // seconds
  double pitch;  // Hz of the voice
  char vowel;
  double level;  // 0 … 1
  double breath; // share of noise in the source, 0 … 1
};

double lerp(double a, double b, double u) { return a + (b - a) * u; }

// The keyframe values at time t (held at the ends).
Key keyAt(const std::vector<Key>& keys, double t, Vowel& vowel) {
  std::size_t i = 0;
  while (i + 1 < keys.size() && keys[i + 1].time <= t) ++i;
  const Key& a = keys[i];
  const Key& b = keys[std::min(i + 1, keys.size() - 1)];
  const double span = b.time - a.time;
  const double u = span > 0 ? std::clamp((t - a.time) / span, 0.0, 1.0) : 0.0;
  // Eased so the vowel and pitch glide rather than bend at the keyframes.
  const double s = u * u * (3 - 2 * u);
  const Vowel& va = vowels().at(a.vowel);
  const Vowel& vb = vowels().at(b.vowel);
  vowel = {lerp(va.f1, vb.f1, s), lerp(va.f2, vb.f2, s), lerp(va.f3, vb.f3, s)};
  return {t, lerp(a.pitch, b.pitch, s), a.vowel, lerp(a.level, b.level, s), lerp(a.breath, b.breath, s)};
}

void voice(Buffer& out, const std::vector<Key>& keys, double vibrato, std::uint64_t seed) {
  Noise noise(seed);
  BandPass f1, f2, f3;
  double phase = 0;
  const long count = std::lround(keys.back().time * kSampleRate);
  for (long i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    Vowel v;
    const Key k = keyAt(keys, t, v);
    if (i % 16 == 0) {
      f1.set(v.f1, v.f1 / 90.0);
      f2.set(v.f2, v.f2 / 120.0);
      f3.set(v.f3, v.f3 / 180.0);
    }
    const double pitch = k.pitch * (1.0 + vibrato * std::sin(2 * kPi * 6.0 * t));
    const double step = pitch / kSampleRate;
    phase += step;
    const double source = (1.0 - k.breath) * saw(phase, step) + k.breath * noise.next();
    const double shaped = 1.0 * f1.process(source) + 0.7 * f2.process(source) + 0.3 * f3.process(source);
    out.add(i, shaped * k.level);
  }
}

Buffer clip(double seconds, const std::vector<Key>& keys, double vibrato, std::uint64_t seed) {
  Buffer out(1, seconds, false);
  voice(out, keys, vibrato, seed);
  out.fadeEdges(0.004);
  out.normalize(0.8);
  return out;
}

// A meow: closed "m"/"i", opening to "a" while the pitch climbs, closing to "u" as it falls.
Buffer meow(double seconds, double low, double high, char open, std::uint64_t seed) {
  const double d = seconds;
  return clip(d, {{0.00, low, 'm', 0.0, 0.1},
                  {0.06 * d, low * 1.1, 'i', 0.8, 0.05},
                  {0.35 * d, high, open, 1.0, 0.05},
                  {0.70 * d, (low + high) / 2, 'o', 0.8, 0.08},
                  {1.00 * d, low * 0.85, 'u', 0.0, 0.2}},
              0.01, seed);
}

}  // namespace

Buffer voiceClip(const std::string& name) {
  if (name == "aa") return clip(0.4, {{0, 420, 'a', 0, 0.1}, {0.04, 460, 'a', 1, 0.05}, {0.4, 380, 'a', 0, 0.1}}, 0.01, 1);
  if (name == "aaaa")
    return clip(1.0, {{0, 440, 'a', 0, 0.1}, {0.05, 500, 'a', 1, 0.05}, {0.6, 470, 'a', 0.9, 0.05}, {1.0, 360, 'a', 0, 0.1}},
                0.025, 2);
  if (name == "d_iihi")
    return clip(0.85, {{0, 500, 'i', 0, 0.05},   {0.03, 520, 'i', 1, 0.05},  {0.2, 560, 'i', 0.2, 0.05},
                       {0.26, 560, 'i', 1, 0.05}, {0.45, 600, 'i', 0.1, 0.3}, {0.52, 620, 'i', 0.5, 0.9},
                       {0.6, 700, 'i', 1, 0.1},   {0.85, 650, 'i', 0, 0.1}},
                0.01, 3);
  if (name == "d_ofu")
    return clip(0.7, {{0, 380, 'o', 0, 0.05},   {0.04, 400, 'o', 1, 0.05}, {0.3, 360, 'o', 0.6, 0.05},
                      {0.38, 340, 'u', 0.5, 0.9}, {0.5, 330, 'u', 0.7, 0.3}, {0.7, 300, 'u', 0, 0.2}},
                0.01, 4);
  if (name == "gyaaaa_d")
    return clip(1.1, {{0, 500, 'i', 0, 0.8},   {0.03, 520, 'i', 1, 0.7}, {0.09, 620, 'a', 1, 0.15},
                      {0.5, 560, 'a', 1, 0.1}, {1.1, 300, 'a', 0, 0.2}},
                0.03, 5);
  if (name == "gyaaaa_e")
    return clip(1.1, {{0, 520, 'i', 0, 0.8},   {0.03, 540, 'i', 1, 0.7}, {0.09, 600, 'a', 1, 0.15},
                      {0.5, 720, 'e', 1, 0.1}, {1.1, 800, 'e', 0, 0.2}},
                0.03, 6);
  if (name == "hau")
    return clip(0.6, {{0, 400, 'a', 0, 1.0},   {0.06, 420, 'a', 0.6, 0.9}, {0.12, 460, 'a', 1, 0.08},
                      {0.35, 440, 'o', 0.9, 0.05}, {0.6, 380, 'u', 0, 0.1}},
                0.01, 7);
  if (name == "uu") return clip(0.6, {{0, 420, 'u', 0, 0.1}, {0.05, 440, 'u', 1, 0.05}, {0.6, 320, 'u', 0, 0.1}}, 0.02, 8);
  if (name == "cat2") return meow(0.55, 520, 820, 'a', 9);
  if (name == "cat3") return meow(0.4, 650, 980, 'e', 10);
  if (name == "cat6") return meow(0.8, 460, 720, 'a', 11);
  if (name == "cat7") return meow(0.3, 720, 1100, 'e', 12);
  return Buffer(1, 0.1, false);
}

Buffer fanfare() {
  Buffer out(2, 2.8, false);
  const double q = 0.4;  // a quarter note at 150 beats per minute
  // Pickup triplet, then a rising call and a held major chord with a roll of the drum.
  for (int i = 0; i < 3; ++i) brass(out, Note{i * q / 3, q / 3 * 0.8, 67, 0.3, 0});
  brass(out, Note{q, q * 0.9, 72, 0.3, 0});
  brass(out, Note{2 * q, q / 2 * 0.9, 76, 0.3, 0});
  brass(out, Note{2.5 * q, q / 2 * 0.9, 79, 0.3, 0});
  for (double note : {72.0, 76.0, 79.0, 84.0}) brass(out, Note{3 * q, 1.2, note, 0.22, (note - 78) / 12});
  for (double note : {48.0, 55.0}) bass(out, Note{3 * q, 1.2, note, 0.35, 0});
  for (int i = 0; i < 12; ++i) snare(out, 3 * q - 0.3 + i * 0.025, 0.05 + i * 0.01, 300 + static_cast<std::uint64_t>(i));
  kick(out, 3 * q, 0.7);
  out.fadeEdges(0.004);
  out.normalize(0.85);
  return out;
}

}  // namespace soundgen
