// The four music tracks: a cheerful melody over four-bar chord progressions, with keys, bass and
// light drums. Each track is a whole number of bars of about a minute, rendered into a looping
// buffer so the tails of the last bar sound over the first and the loop has no seam.
#include <array>
#include <cmath>
#include <vector>

#include "instruments.h"
#include "sounds.h"

namespace soundgen {

namespace {

constexpr std::array<int, 7> kMajorScale = {0, 2, 4, 5, 7, 9, 11};

enum class Accompaniment { Sustained, OffbeatStabs, Arpeggio16, Arpeggio8 };

struct Song {
  int bpm;
  int bars;
  int tonic;                       // MIDI note of the key's tonic (octave of the chords)
  std::array<int, 4> progression;  // scale degree of each bar's chord, 0 = I
  std::uint64_t seed;
  Accompaniment accompaniment;
  bool kickOnEveryBeat;
  double drumLevel;
};

// MIDI note of a scale degree counted from the tonic (degrees may exceed one octave).
int degreeNote(int tonic, int degree) {
  const int octave = static_cast<int>(std::floor(degree / 7.0));
  const int inOctave = degree - octave * 7;
  return tonic + 12 * octave + kMajorScale[static_cast<std::size_t>(inOctave)];
}

struct MelodyNote {
  int eighth;   // position within the phrase, in eighth notes
  int length;   // in eighth notes
  int degree;   // scale degree above the tonic
};

// Rhythms of one bar in eighth notes; a negative length is a rest.
const std::vector<std::vector<int>>& barRhythms() {
  static const std::vector<std::vector<int>> rhythms = {
      {2, 1, 1, 2, 2}, {1, 1, 2, 1, 1, 2}, {3, 1, 2, 2}, {2, 2, 1, 1, 2},
      {1, 1, 1, 1, 4}, {2, 2, 4},          {2, -1, 1, 2, 2}, {1, 1, 2, 4},
  };
  return rhythms;
}

// A four-bar phrase: strong beats land on chord tones, the rest step through the scale, and the
// last note of the phrase rests on the chord of its bar.
std::vector<MelodyNote> makePhrase(const Song& song, std::uint64_t seed, int lowest) {
  Noise rng(seed);
  std::vector<MelodyNote> notes;
  int degree = lowest + 4;
  for (int bar = 0; bar < 4; ++bar) {
    const int chord = song.progression[static_cast<std::size_t>(bar)];
    const auto& rhythm = barRhythms()[static_cast<std::size_t>(rng.below(static_cast<int>(barRhythms().size())))];
    int eighth = bar * 8;
    for (std::size_t i = 0; i < rhythm.size(); ++i) {
      const int length = rhythm[i];
      if (length < 0) {
        eighth += -length;
        continue;
      }
      const bool strong = eighth % 4 == 0;
      const bool last = bar == 3 && i + 1 == rhythm.size();
      if (strong || last) {
        // The chord tone nearest to where the melody is.
        int best = degree;
        int bestDistance = 100;
        for (int octave = -1; octave <= 2; ++octave) {
          for (int tone : {0, 2, 4}) {
            const int candidate = chord + tone + 7 * octave;
            const int distance = std::abs(candidate - degree) + (rng.unit() < 0.3 ? 1 : 0);
            if (candidate >= lowest && candidate <= lowest + 11 && distance < bestDistance) {
              best = candidate;
              bestDistance = distance;
            }
          }
        }
        degree = best;
      } else {
        static constexpr std::array<int, 6> kSteps = {-2, -1, -1, 1, 1, 2};
        degree += kSteps[static_cast<std::size_t>(rng.below(6))];
        if (degree < lowest) degree = lowest + 1;
        if (degree > lowest + 11) degree = lowest + 10;
      }
      notes.push_back({eighth, length, degree});
      eighth += length;
    }
  }
  return notes;
}

void addMelody(Buffer& out, const Song& song, double eighthSeconds) {
  // Phrases in the order A A B A, repeated; B sits a little higher.
  const auto a = makePhrase(song, song.seed, 4);
  const auto b = makePhrase(song, song.seed * 31 + 7, 6);
  const int phrases = song.bars / 4;
  for (int p = 0; p < phrases; ++p) {
    const auto& phrase = (p % 4 == 2) ? b : a;
    const double phraseStart = p * 32 * eighthSeconds;
    for (const MelodyNote& n : phrase) {
      lead(out, Note{phraseStart + n.eighth * eighthSeconds, n.length * eighthSeconds * 0.9,
                     static_cast<double>(degreeNote(song.tonic, n.degree)), 0.22, 0.25});
    }
  }
}

void addChords(Buffer& out, const Song& song, double beat) {
  for (int bar = 0; bar < song.bars; ++bar) {
    const int chord = song.progression[static_cast<std::size_t>(bar % 4)];
    const double barStart = bar * 4 * beat;
    const std::array<int, 3> tones = {degreeNote(song.tonic, chord), degreeNote(song.tonic, chord + 2),
                                      degreeNote(song.tonic, chord + 4)};
    auto chordAt = [&](double start, double length, double gain) {
      for (int tone : tones) keys(out, Note{start, length, static_cast<double>(tone), gain, -0.3});
    };
    switch (song.accompaniment) {
      case Accompaniment::Sustained:
        chordAt(barStart, 1.8 * beat, 0.07);
        chordAt(barStart + 2 * beat, 1.8 * beat, 0.06);
        break;
      case Accompaniment::OffbeatStabs:
        for (int b = 0; b < 4; ++b) chordAt(barStart + (b + 0.5) * beat, 0.3 * beat, 0.06);
        break;
      case Accompaniment::Arpeggio16:
        for (int s = 0; s < 16; ++s) {
          const int tone = tones[static_cast<std::size_t>(s % 3)] + (s % 6 >= 3 ? 12 : 0);
          keys(out, Note{barStart + s * beat / 4, beat / 4 * 0.8, static_cast<double>(tone), 0.07, -0.4});
        }
        break;
      case Accompaniment::Arpeggio8:
        for (int e = 0; e < 8; ++e) {
          static constexpr std::array<int, 8> kOrder = {0, 1, 2, 1, 0, 1, 2, 1};
          const int tone = tones[static_cast<std::size_t>(kOrder[static_cast<std::size_t>(e)])] + (e >= 4 ? 12 : 0);
          keys(out, Note{barStart + e * beat / 2, beat * 0.45, static_cast<double>(tone), 0.08, -0.35});
        }
        break;
    }
  }
}

void addBass(Buffer& out, const Song& song, double beat) {
  for (int bar = 0; bar < song.bars; ++bar) {
    const int chord = song.progression[static_cast<std::size_t>(bar % 4)];
    const int root = degreeNote(song.tonic - 24, chord);
    const int fifth = degreeNote(song.tonic - 24, chord + 4);
    const double barStart = bar * 4 * beat;
    if (song.accompaniment == Accompaniment::Arpeggio8) {
      bass(out, Note{barStart, 1.9 * beat, static_cast<double>(root), 0.28, 0});
      bass(out, Note{barStart + 2 * beat, 1.9 * beat, static_cast<double>(fifth), 0.24, 0});
      continue;
    }
    static constexpr std::array<int, 8> kPattern = {0, 0, 1, 0, 2, 0, 1, 0};  // root, octave, fifth
    for (int e = 0; e < 8; ++e) {
      const int which = kPattern[static_cast<std::size_t>(e)];
      const int note = which == 0 ? root : which == 1 ? root + 12 : fifth;
      bass(out, Note{barStart + e * beat / 2, beat * 0.42, static_cast<double>(note), 0.26, 0});
    }
  }
}

void addDrums(Buffer& out, const Song& song, double beat) {
  std::uint64_t seed = song.seed;
  const double level = song.drumLevel;
  for (int bar = 0; bar < song.bars; ++bar) {
    const double barStart = bar * 4 * beat;
    for (int b = 0; b < 4; ++b) {
      const double at = barStart + b * beat;
      if (song.kickOnEveryBeat || b % 2 == 0) kick(out, at, 0.5 * level);
      if (b % 2 == 1) snare(out, at, 0.18 * level, ++seed);
      hat(out, at + beat / 2, 0.12 * level, ++seed);
      if (song.kickOnEveryBeat) hat(out, at + beat / 4, 0.06 * level, ++seed);
    }
  }
}

Buffer renderSong(const Song& song) {
  const double beat = 60.0 / song.bpm;
  Buffer out(2, song.bars * 4 * beat, true);
  addMelody(out, song, beat / 2);
  addChords(out, song, beat);
  addBass(out, song, beat);
  if (song.drumLevel > 0) addDrums(out, song, beat);
  out.normalize(0.85);
  return out;
}

}  // namespace

Buffer titleMusic() {
  return renderSong({112, 28, 65, {0, 4, 5, 3}, 0x7117E, Accompaniment::Sustained, false, 0.7});
}

Buffer mainMusic() {
  return renderSong({128, 32, 60, {0, 5, 3, 4}, 0xF1E1D, Accompaniment::OffbeatStabs, false, 1.0});
}

Buffer labMusic() {
  return renderSong({136, 32, 67, {0, 3, 4, 0}, 0x1AB, Accompaniment::Arpeggio16, true, 0.8});
}

Buffer houseMusic() {
  return renderSong({96, 24, 62, {0, 2, 3, 4}, 0x4005E, Accompaniment::Arpeggio8, false, 0.35});
}

}  // namespace soundgen
