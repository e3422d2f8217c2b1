// The voices the music and the effects are played with. Each adds one note (or hit) to a buffer:
// start and length in seconds, pitch as a MIDI note, gain, and pan from -1 (left) to 1 (right).
#pragma once

#include "synth.h"

namespace soundgen {

struct Note {
  double start = 0;
  double length = 0.25;
  double midi = 60;
  double gain = 0.3;
  double pan = 0;
};

// A bright pulse lead with a little vibrato once the note is held.
void lead(Buffer& out, const Note& note);
// A two-operator FM electric piano for chords.
void keys(Buffer& out, const Note& note);
// A round triangle bass.
void bass(Buffer& out, const Note& note);
// A soft sine bell (FM with an inharmonic modulator), for chimes.
void bell(Buffer& out, const Note& note);
// A brass-like sawtooth whose filter opens with the envelope, for the fanfare.
void brass(Buffer& out, const Note& note);

void kick(Buffer& out, double start, double gain);
void snare(Buffer& out, double start, double gain, std::uint64_t seed);
void hat(Buffer& out, double start, double gain, std::uint64_t seed);

}  // namespace soundgen
