// The SDL2_mixer backend on SDL's dummy driver, with the generated sounds: plays, states, volume,
// and a finish report that arrives through the Director's tick.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "audio/AudioManager.h"
#include "engine/audio.h"
#include "engine/files.h"
#include "support/harness.h"

namespace {

using engine::AudioState;
using engine::kInvalidAudioId;

// Gives each test a new engine on the dummy driver, with the real content folder as its only
// search path. The harness is declared first, so it outlives the audio pointer when the fixture is
// destroyed.
class MixerBackendTest : public ::testing::Test {
 protected:
  // SDL reads this variable when its audio starts, so it is set before SetUp creates the first
  // engine; the 1 replaces a value already in the environment.
  static void SetUpTestSuite() { setenv("SDL_AUDIODRIVER", "dummy", 1); }

  void SetUp() override {
    previousPaths = engine::Files::instance().getSearchPaths();
    engine::Files::instance().setSearchPaths({std::string(VELMORA_CONTENT_DIR) + "/"});
    audio = engine::createMixerAudioEngine();
  }
  void TearDown() override {
    // The engine must go before the next SetUp makes another, because play on an engine created
    // beside a live one gives the invalid id.
    audio.reset();
    engine::Files::instance().setSearchPaths(previousPaths);
  }

  // Ticks the Director, letting the audio thread run between frames, until `done` or a bound of
  // ten seconds of waiting; false when the bound was reached.
  template <class Done>
  bool tickUntil(Done done) {
    // 2000 rounds of 5 ms make the ten seconds. The sleep spends real time, which the audio thread
    // needs to play on; the condition is tested first, so one that already holds costs no tick.
    for (int i = 0; i < 2000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      harness.tick();
    }
    // Asked once more, as the last tick may have fulfilled it just when the count ran out.
    return done();
  }

  velmora::testing::EngineHarness harness;
  std::vector<std::string> previousPaths;
  std::shared_ptr<engine::AudioEngine> audio;
};

TEST_F(MixerBackendTest, PlayedEffectReportsItsEndOnTheMainThread) {
  const int id = audio->play("sounds/se/03.mp3", false, 0.8f);
  ASSERT_NE(id, kInvalidAudioId);
  EXPECT_EQ(audio->getState(id), AudioState::Playing);
  EXPECT_FLOAT_EQ(audio->getVolume(id), 0.8f);

  const auto mainThread = std::this_thread::get_id();
  int reports = 0;
  std::string reportedPath;
  bool onMainThread = false;
  // No tick has run since play, so even an effect that has ended by now still finds its callback
  // in place.
  audio->setFinishCallback(id, [&](int ended, const std::string& path) {
    ++reports;
    reportedPath = path;
    onMainThread = std::this_thread::get_id() == mainThread && ended == id;
  });
  ASSERT_TRUE(tickUntil([&] { return reports > 0; })) << "no finish report";
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reportedPath, "sounds/se/03.mp3");
  EXPECT_TRUE(onMainThread);
  // An ended sound has no state of its own: its id reads as Error, just as after stop.
  EXPECT_EQ(audio->getState(id), AudioState::Error);
}

TEST_F(MixerBackendTest, MissingOrUndecodableFileGivesTheInvalidId) {
  EXPECT_EQ(audio->play("sounds/se/none.mp3"), kInvalidAudioId);
  // A file that exists but is no sound.
  const std::string junk = harness.writableDir().string() + "/junk.mp3";
  {
    // The name ends like a sound's, so only the content can make play refuse it. Closing the file
    // flushes the text to disk before play opens it.
    std::FILE* f = std::fopen(junk.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this file holds text, not a sound of any format", f);
    std::fclose(f);
  }
  EXPECT_EQ(audio->play(junk), kInvalidAudioId);
}

TEST_F(MixerBackendTest, LoopingMusicPausesResumesAndStopsWithoutAReport) {
  const int music = audio->play("sounds/bgm/main.mp3", true, 0.5f);
  ASSERT_NE(music, kInvalidAudioId);
  EXPECT_TRUE(audio->isLoop(music));
  bool reported = false;
  audio->setFinishCallback(music, [&](int, const std::string&) { reported = true; });

  audio->pauseAll();
  EXPECT_EQ(audio->getState(music), AudioState::Paused);
  audio->resumeAll();
  EXPECT_EQ(audio->getState(music), AudioState::Playing);
  audio->setVolume(music, 0.1f);
  EXPECT_FLOAT_EQ(audio->getVolume(music), 0.1f);

  audio->stop(music);
  EXPECT_EQ(audio->getState(music), AudioState::Error);
  // Reports come with a tick, so a few are run before the flag is read; checked at once, it would
  // be false even with a report waiting.
  harness.tick(3);
  EXPECT_FALSE(reported);
}

TEST_F(MixerBackendTest, StreamedMusicPausesResumesAndStopsWithoutAReport) {
  const int music = audio->playMusic("sounds/bgm/main.mp3", true, 0.5f);
  ASSERT_NE(music, kInvalidAudioId);
  bool reported = false;
  audio->setFinishCallback(music, [&](int, const std::string&) { reported = true; });
  audio->pauseAll();
  EXPECT_EQ(audio->getState(music), AudioState::Paused);
  audio->resumeAll();
  EXPECT_EQ(audio->getState(music), AudioState::Playing);
  audio->stop(music);
  EXPECT_EQ(audio->getState(music), AudioState::Error);
  harness.tick(3);
  EXPECT_FALSE(reported);
}

TEST_F(MixerBackendTest, AStreamedTrackPlayedOnceReportsItsEnd) {
  const int track = audio->playMusic("sounds/jingle/j-27.mp3", false);
  ASSERT_NE(track, kInvalidAudioId);
  int reports = 0;
  audio->setFinishCallback(track, [&](int, const std::string&) { ++reports; });
  ASSERT_TRUE(tickUntil([&] { return reports > 0; })) << "no finish report";
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(audio->getState(track), AudioState::Error);
  // The stream is free again: the next track starts.
  EXPECT_NE(audio->playMusic("sounds/bgm/title.mp3", true), kInvalidAudioId);
}

TEST_F(MixerBackendTest, ANewTrackEndsTheOnePlaying) {
  // This track loops, so the one report expected for it can only stem from the second playMusic.
  // Being replaced counts as an end, while stop gives no report.
  const int first = audio->playMusic("sounds/bgm/title.mp3", true);
  int reports = 0;
  audio->setFinishCallback(first, [&](int, const std::string&) { ++reports; });
  const int second = audio->playMusic("sounds/bgm/main.mp3", true);
  ASSERT_NE(second, kInvalidAudioId);
  harness.tick(2);
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(audio->getState(first), AudioState::Error);
  EXPECT_EQ(audio->getState(second), AudioState::Playing);
}

TEST_F(MixerBackendTest, ManySoundsAtOnceGetChannelsAndAllReportTheirEnd) {
  constexpr int kSounds = 40;  // more than the mixer's first set of channels
  int reports = 0;
  for (int i = 0; i < kSounds; ++i) {
    // Even rounds play 10.mp3 and odd ones 01.mp3, all before the first tick, so no end is
    // reported while sounds are still being started.
    const int id = audio->play(i % 2 ? "sounds/se/01.mp3" : "sounds/se/10.mp3", false, 0.2f);
    ASSERT_NE(id, kInvalidAudioId) << i;
    audio->setFinishCallback(id, [&](int, const std::string&) { ++reports; });
  }
  EXPECT_EQ(audio->activeIds().size(), static_cast<std::size_t>(kSounds));
  // Equality is stricter than reaching 40: surplus reports within one tick would jump past it, and
  // the wait would run to its bound and fail.
  ASSERT_TRUE(tickUntil([&] { return reports == kSounds; })) << reports << " reports";
  EXPECT_TRUE(audio->activeIds().empty());
}

TEST_F(MixerBackendTest, StopAllSilencesEverySound) {
  const int music = audio->play("sounds/bgm/title.mp3", true);
  const int jingle = audio->play("sounds/jingle/j-27.mp3");
  int reports = 0;
  for (int id : {music, jingle}) audio->setFinishCallback(id, [&](int, const std::string&) { ++reports; });
  audio->stopAll();
  EXPECT_TRUE(audio->activeIds().empty());
  // No callback is set on this sound, so the count below speaks only for the two that stopAll
  // ended.
  const int next = audio->play("sounds/se/02.mp3");
  EXPECT_NE(next, kInvalidAudioId) << "the engine plays on after stopAll";
  harness.tick(3);
  EXPECT_EQ(reports, 0);
}

TEST_F(MixerBackendTest, OnlyOneMixerEngineOpensTheDevice) {
  auto second = engine::createMixerAudioEngine();
  // Both engines get the same file, so the refusal cannot lie in the sound.
  EXPECT_EQ(second->play("sounds/se/01.mp3"), kInvalidAudioId);
  EXPECT_NE(audio->play("sounds/se/01.mp3"), kInvalidAudioId);
}

}  // namespace

namespace {

// A plain TEST, as the fixture's SetUp would create an engine before the driver name could be
// changed.
TEST(MixerBackendFallback, UnusableDriverFallsBackToTheDummyDriver) {
  velmora::testing::EngineHarness harness;
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  const auto previous = engine::Files::instance().getSearchPaths();
  engine::Files::instance().setSearchPaths({std::string(VELMORA_CONTENT_DIR) + "/"});
  auto audio = engine::createMixerAudioEngine();
  const int id = audio->play("sounds/se/01.mp3");
  EXPECT_NE(id, engine::kInvalidAudioId);
  EXPECT_EQ(audio->getState(id), engine::AudioState::Playing);
  audio.reset();
  engine::Files::instance().setSearchPaths(previous);
}

}  // namespace

namespace {

TEST_F(MixerBackendTest, AudioManagerPlaysAndHearsTheEndsOfItsSounds) {
  engine::setAudioEngine(audio);
  engine::RefPtr<AudioManager> manager(new AudioManager());
  // RefPtr holds a reference beside the one that came with new; giving up the latter leaves RefPtr
  // as the owner.
  manager->release();
  manager->init();

  manager->playBgm(AudioManager::BGM_HOUSE, true);
  manager->playSe(AudioManager::SE_05);
  manager->playJingle(AudioManager::JINGLE_CAT7);
  EXPECT_TRUE(manager->isBgmPlaying());
  ASSERT_EQ(manager->getSeIds().size(), 1u);
  EXPECT_NE(manager->getSeIds()[0], kInvalidAudioId);
  // Waits on the manager's own lists, which empty as it hears the ends. The music is left out,
  // since a looping track does not end by itself.
  ASSERT_TRUE(tickUntil([&] { return manager->getSeIds().empty() && manager->getJingleIds().empty(); }))
      << "effect and jingle ends were not reported";
  EXPECT_TRUE(manager->isBgmPlaying()) << "the looping track plays on";

  manager->pauseBackgroundMusic();
  EXPECT_FALSE(manager->isBgmPlaying());
  manager->resumeBackgroundMusic();
  EXPECT_TRUE(manager->isBgmPlaying());
  manager->stopBgm();
  EXPECT_FALSE(manager->isBgmPlaying());
  EXPECT_TRUE(audio->activeIds().empty());
  // The fixture's engine is withdrawn from global use before TearDown lets go of it.
  engine::setAudioEngine(nullptr);
}

}  // namespace
