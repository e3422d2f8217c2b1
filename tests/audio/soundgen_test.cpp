// The sound synthesiser: its building blocks (pitch, noise, envelope, filters, buffer, WAV file)
// and its catalogue, which must hold every sound the game plays and render each one the same way
// every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "sounds.h"
#include "synth.h"

namespace {

using soundgen::Buffer;
using soundgen::kSampleRate;

// Each semitone multiplies the frequency by the twelfth root of two, counted from note 69 at 440
// Hz. Note 60 is nine semitones lower: 440 * 2^(-9/12) = 261.6256. The tolerance fits the four
// decimals of the expected values.
TEST(SoundgenPitch, MidiNotesToHertz) {
  struct Case {
    double note;
    double hertz;
  };
  const Case cases[] = {{69, 440.0}, {81, 880.0}, {57, 220.0}, {60, 261.6256}, {72, 523.2511}};
  for (const Case& c : cases) EXPECT_NEAR(soundgen::noteFrequency(c.note), c.hertz, 1e-3) << c.note;
}

TEST(SoundgenNoise, SameSeedSameNumbersAllInRange) {
  // Zero is among the seeds because some kinds of generator get stuck on a state of zero.
  for (std::uint64_t seed : {0ull, 1ull, 12345ull}) {
    // Two generators with the same seed advance in step, so the first difference between them
    // fails the comparison.
    soundgen::Noise a(seed), b(seed);
    double sum = 0;
    std::set<double> distinct;
    for (int i = 0; i < 10000; ++i) {
      const double x = a.next();
      EXPECT_EQ(x, b.next());
      ASSERT_GE(x, -1.0);
      // The upper end is excluded: -1 may occur, 1 may not.
      ASSERT_LT(x, 1.0);
      sum += x;
      distinct.insert(x);
    }
    // For evenly spread values the mean of 10000 numbers strays by about 0.006, so 0.05 leaves
    // ample room while still catching a lopsided range.
    EXPECT_NEAR(sum / 10000, 0.0, 0.05) << "centred";
    EXPECT_GT(distinct.size(), 9900u) << "not stuck";
  }
  soundgen::Noise c(7);
  for (int i = 0; i < 1000; ++i) {
    const int n = c.below(5);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 5);
  }
}

TEST(SoundgenEnvelope, AttackDecaySustainRelease) {
  // In order: 0.01 s attack up to 1, 0.1 s decay, a sustain level of 0.5, and 0.2 s release.
  const soundgen::Envelope env{0.01, 0.1, 0.5, 0.2};
  struct Case {
    double t;
    double hold;
    double value;
  };
  // At 0.06 the decay is halfway from 1 to 0.5, hence 0.75. At 1.1 with a hold of 1.0, half of the
  // release has passed and 0.5 has fallen to 0.25. In the last case the hold ends at 0.005, when
  // the attack has reached 0.5, and half a release later 0.25 is left.
  const Case cases[] = {
      {-0.1, 1.0, 0.0},  {0.0, 1.0, 0.0},  {0.005, 1.0, 0.5}, {0.01, 1.0, 1.0},   {0.06, 1.0, 0.75},
      {0.5, 1.0, 0.5},   {1.1, 1.0, 0.25}, {1.2, 1.0, 0.0},   {5.0, 1.0, 0.0},
      {0.105, 0.005, 0.25},  // released during the attack, from the level reached then
  };
  for (const Case& c : cases) EXPECT_NEAR(env.at(c.t, c.hold), c.value, 1e-9) << c.t << " " << c.hold;
  // The hold of 1.0 plus the release of 0.2; attack and decay lie inside the hold and add nothing.
  EXPECT_DOUBLE_EQ(env.length(1.0), 1.2);
}

// Gain of a filter for a steady sine, measured after it has settled.
template <class Filter>
double gainAt(Filter& filter, double hertz) {
  double peak = 0;
  // Feeds half a second of sine with amplitude 1, so the peak of the output is the gain itself.
  for (int i = 0; i < kSampleRate / 2; ++i) {
    const double y = filter.process(std::sin(2 * soundgen::kPi * hertz * i / kSampleRate));
    // Only the second half of the run counts, because the filter's response to the sudden start
    // could otherwise exceed the steady level.
    if (i > kSampleRate / 4) peak = std::max(peak, std::fabs(y));
  }
  return peak;
}

TEST(SoundgenFilters, BandPassKeepsItsCentreAndCutsFarFrequencies) {
  struct Case {
    double hertz;
    double lowest;
    double highest;
  };
  const Case cases[] = {{1000, 0.95, 1.05}, {100, 0.0, 0.1}, {8000, 0.0, 0.15}};
  for (const Case& c : cases) {
    // A new filter for each frequency, since a filter carries state from sample to sample and
    // would bring the previous sine along.
    soundgen::BandPass filter;
    // 1000 is the centre, where the gain must be close to 1. A tenth of it may pass at most 0.1,
    // and eight times it at most 0.15.
    filter.set(1000, 5);
    const double gain = gainAt(filter, c.hertz);
    EXPECT_GE(gain, c.lowest) << c.hertz;
    EXPECT_LE(gain, c.highest) << c.hertz;
  }
}

TEST(SoundgenFilters, LowPassKeepsLowsAndCutsHighs) {
  struct Case {
    double hertz;
    double lowest;
    double highest;
  };
  // 8000 Hz is three octaves above the cutoff. A simple first-order filter would still pass
  // roughly 0.12 there, so the limit of 0.05 asks for a steeper one.
  const Case cases[] = {{100, 0.95, 1.05}, {8000, 0.0, 0.05}};
  for (const Case& c : cases) {
    soundgen::LowPass filter;
    filter.set(1000);
    const double gain = gainAt(filter, c.hertz);
    EXPECT_GE(gain, c.lowest) << c.hertz;
    EXPECT_LE(gain, c.highest) << c.hertz;
  }
}

TEST(SoundgenBuffer, LoopingBufferWrapsTailsAroundAndPlainOneDropsThem) {
  // The constructor takes seconds, so 10.0 / kSampleRate asks for ten frames; the ASSERT below
  // checks that rounding did not lose or add one.
  Buffer looping(2, 10.0 / kSampleRate, true);
  Buffer plain(2, 10.0 / kSampleRate, false);
  ASSERT_EQ(looping.frames(), 10u);
  for (Buffer* b : {&looping, &plain}) {
    b->add(3, 0.5, 0.25);
    b->add(12, 0.1, 0.2);   // two past the end
    b->add(-1, 0.3, 0.4);   // one before the start
  }
  // Samples are interleaved, frame * 2 for the left side and one more for the right. Frame 12
  // wraps to 12 - 10 = 2, and frame -1 wraps to 9.
  const auto& l = looping.samples();
  EXPECT_DOUBLE_EQ(l[3 * 2], 0.5);
  EXPECT_DOUBLE_EQ(l[3 * 2 + 1], 0.25);
  EXPECT_DOUBLE_EQ(l[2 * 2], 0.1);
  EXPECT_DOUBLE_EQ(l[2 * 2 + 1], 0.2);
  EXPECT_DOUBLE_EQ(l[9 * 2], 0.3);
  EXPECT_DOUBLE_EQ(l[9 * 2 + 1], 0.4);
  // Frame 3 shows that the plain buffer takes writes inside its range; frames 2 and 9 stay at zero
  // because the writes outside it are dropped, not wrapped.
  const auto& p = plain.samples();
  EXPECT_DOUBLE_EQ(p[3 * 2], 0.5);
  EXPECT_DOUBLE_EQ(p[2 * 2], 0.0);
  EXPECT_DOUBLE_EQ(p[9 * 2], 0.0);
}

TEST(SoundgenBuffer, MonoMixesBothSidesAndNormalizeReachesThePeak) {
  Buffer mono(1, 4.0 / kSampleRate, false);
  // A single channel stores the mean of the two sides, (0.2 + 0.4) / 2 = 0.3, while the call with
  // one value stores it unchanged.
  mono.add(0, 0.2, 0.4);
  mono.add(1, -0.6);
  EXPECT_DOUBLE_EQ(mono.samples()[0], 0.3);
  EXPECT_DOUBLE_EQ(mono.samples()[1], -0.6);
  // The loudest sample by magnitude is -0.6, so everything is scaled by 0.9 / 0.6 = 1.5, which
  // turns 0.3 into 0.45 and keeps the signs.
  mono.normalize(0.9);
  EXPECT_DOUBLE_EQ(mono.samples()[1], -0.9);
  EXPECT_DOUBLE_EQ(mono.samples()[0], 0.45);

  // With no peak to scale from, a plain division would be by zero; silence has to stay exactly
  // zero.
  Buffer silent(1, 0.01, false);
  silent.normalize(0.9);
  for (double s : silent.samples()) EXPECT_EQ(s, 0.0);
}

TEST(SoundgenBuffer, FadedEdgesStartAndEndAtZero) {
  Buffer b(1, 0.1, false);
  // A constant 1.0 makes the fade itself visible: whatever differs from 1 afterwards was changed
  // by fadeEdges().
  for (std::size_t i = 0; i < b.frames(); ++i) b.add(static_cast<long>(i), 1.0);
  b.fadeEdges(0.01);
  EXPECT_EQ(b.samples().front(), 0.0);
  EXPECT_EQ(b.samples().back(), 0.0);
  // The fades take 0.01 s at each end of 0.1 s, so the middle must be untouched.
  EXPECT_DOUBLE_EQ(b.samples()[b.frames() / 2], 1.0);
}

class SoundgenWavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so tests of this suite do not write into each
    // other's files.
    dir = std::filesystem::temp_directory_path() /
          ("velmora-soundgen-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Reads a little-endian number of up to four bytes, starting with the highest byte: 44 AC 00 00
  // in hexadecimal becomes 0xAC44, which is 44100.
  static std::uint32_t le(const std::vector<unsigned char>& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    return value;
  }

  std::filesystem::path dir;
};

TEST_F(SoundgenWavTest, HeaderAndClampedSamples) {
  Buffer b(2, 3.0 / kSampleRate, false);
  // 1.5 lies beyond full scale and must be held at the limit; letting it overflow 16 bits would
  // turn a loud peak into a wrong value, possibly of the opposite sign.
  b.add(0, 1.5, -1.0);
  b.add(1, 0.5, -0.5);
  b.add(2, 0.0, 1.0);
  const auto path = (dir / "x.wav").string();
  ASSERT_TRUE(soundgen::writeWav(b, path));

  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  // A header of 44 bytes, then 3 frames * 2 channels * 2 bytes = 12. It is an ASSERT because the
  // checks below read at fixed offsets.
  ASSERT_EQ(bytes.size(), 44u + 12u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  // The RIFF size leaves out the tag and the size field itself, 8 bytes: 56 - 8 = 48.
  EXPECT_EQ(le(bytes, 4, 4), 36u + 12u);
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(le(bytes, 20, 2), 1u);                   // PCM
  EXPECT_EQ(le(bytes, 22, 2), 2u);                   // channels
  EXPECT_EQ(le(bytes, 24, 4), 44100u);               // rate
  EXPECT_EQ(le(bytes, 28, 4), 44100u * 4);           // bytes per second
  EXPECT_EQ(le(bytes, 32, 2), 4u);                   // bytes per frame
  EXPECT_EQ(le(bytes, 34, 2), 16u);                  // bits
  EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
  EXPECT_EQ(le(bytes, 40, 4), 12u);
  // Full scale is 32767 in both directions, so -1.0 gives -32767 and not -32768. A half is
  // 16383.5, rounded away from zero to 16384 or -16384.
  const std::int16_t expected[] = {32767, -32767, 16384, -16384, 0, 32767};
  for (int i = 0; i < 6; ++i) {
    // le() returns an unsigned value; narrowing it to 16 bits brings the sign back, so 0x8001
    // reads as -32767.
    EXPECT_EQ(static_cast<std::int16_t>(le(bytes, 44 + 2 * static_cast<std::size_t>(i), 2)), expected[i]) << i;
  }
}

TEST_F(SoundgenWavTest, UnwritablePathFails) {
  Buffer b(1, 0.01, false);
  // The parent folder does not exist, and writeWav() must report that with false instead of
  // creating it.
  EXPECT_FALSE(soundgen::writeWav(b, (dir / "no-such-folder" / "x.wav").string()));
}

// The sound names the game plays: "sounds/<name>.mp3" for each path of its tables.
std::set<std::string> gameSoundNames() {
  std::set<std::string> names;
  // Cuts the 7 characters of "sounds/" and the 4 of ".mp3": "sounds/se/01.mp3" becomes "se/01".
  auto add = [&](const std::string& path) { names.insert(path.substr(7, path.size() - 7 - 4)); };
  for (int type = 0; type <= 3; ++type) add(AudioManager::getBgmPath(type));
  // Type 5 yields se/03 a second time, which the set absorbs; this is why se/05 has to be added
  // separately below.
  for (int type = 1; type <= 11; ++type) add(AudioManager::getSePath(type));
  for (int type = 0; type <= 12; ++type) add(AudioManager::getJinglePath(type));
  return names;
}

TEST(SoundgenCatalogue, HoldsEverySoundTheGamePlaysOnceEach) {
  std::set<std::string> names;
  // insert() reports false for a name already present, so a duplicate entry in the catalogue fails
  // here under its own name.
  for (const auto& sound : soundgen::catalogue()) EXPECT_TRUE(names.insert(sound.name).second) << sound.name;
  std::set<std::string> expected = gameSoundNames();
  expected.insert("se/05");  // the file of effect 5's number, kept although 5 plays 03
  // Comparing whole sets catches both directions: a sound the game needs but the catalogue lacks,
  // and an entry nothing asks for.
  EXPECT_EQ(names, expected);
}

// The parameter is a catalogue name, so each sound becomes a test that passes or fails by itself.
class SoundgenRenderTest : public ::testing::TestWithParam<std::string> {};

TEST_P(SoundgenRenderTest, RendersTheSameEachTimeWithinItsKindsBounds) {
  struct Kind {
    const char* prefix;
    int channels;
    double shortest;
    double longest;
    double peak;
  };
  // Channels, shortest and longest length in seconds, and the exact peak expected for each folder.
  const Kind kinds[] = {{"bgm/", 2, 55.0, 62.0, 0.85}, {"se/", 1, 0.1, 2.0, 0.8}, {"jingle/", 1, 0.25, 3.0, 0.8}};
  const std::string& name = GetParam();
  const auto& all = soundgen::catalogue();
  const auto sound = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.name == name; });
  ASSERT_NE(sound, all.end());
  const Kind* kind = nullptr;
  for (const Kind& k : kinds) {
    // rfind() with position 0 can only match at the start, so this asks whether the name begins
    // with the prefix.
    if (name.rfind(k.prefix, 0) == 0) kind = &k;
  }
  ASSERT_NE(kind, nullptr);

  const Buffer first = sound->render();
  const bool fanfare = name == "jingle/j-27";  // the one stereo jingle
  EXPECT_EQ(first.channels(), fanfare ? 2 : kind->channels);
  EXPECT_GE(first.seconds(), kind->shortest);
  EXPECT_LE(first.seconds(), kind->longest);
  double loudest = 0;
  for (double s : first.samples()) {
    // Checked before the maximum is taken, because std::max() would keep the old value when given
    // a NaN and so hide it.
    ASSERT_TRUE(std::isfinite(s));
    loudest = std::max(loudest, std::fabs(s));
  }
  EXPECT_NEAR(loudest, fanfare ? 0.85 : kind->peak, 1e-9);
  // Music is exempt because it loops: fading its ends to zero would be heard as a dip at each
  // turn.
  if (name.rfind("bgm/", 0) != 0) {
    EXPECT_EQ(first.samples().front(), 0.0) << "starts without a click";
    EXPECT_EQ(first.samples().back(), 0.0) << "ends without a click";
  }
  // Compares for exact equality, so a render must not depend on anything left over from the one
  // before, such as the position in a noise sequence.
  EXPECT_TRUE(sound->render().samples() == first.samples()) << "rendered twice, differently";
}

// Taking the names from the catalogue means a newly added sound gets its render test without a
// change here.
std::vector<std::string> catalogueNames() {
  std::vector<std::string> names;
  for (const auto& sound : soundgen::catalogue()) names.push_back(sound.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EverySound, SoundgenRenderTest, ::testing::ValuesIn(catalogueNames()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string id = param.param;
                           // GoogleTest accepts only letters, digits and underscores in parameter
                           // names, so "jingle/j-27" becomes "jingle_j_27". Names must still
                           // differ after this replacement.
                           for (char& c : id) {
                             // The cast is needed because isalnum() is undefined for negative
                             // values, which a plain char can hold.
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return id;
                         });

}  // namespace
