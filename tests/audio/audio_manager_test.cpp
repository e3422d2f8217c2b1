// AudioManager on the recording backend: the path tables, the music state machine, the stored
// volumes and the finish reports.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "audio/audio_test_support.h"
#include "engine/audio.h"
#include "engine/preferences.h"

namespace {

using engine::AudioState;
using engine::kInvalidAudioId;

// Asks the path functions themselves for each type in their tables, so the content folder holds
// the files those functions name. Effect 5 resolves to the path of effect 3, so that path is
// listed twice; the file is just written again, and no sounds/se/05.mp3 is created.
std::vector<std::string> allSoundPaths() {
  std::vector<std::string> paths;
  for (int type = 0; type <= 3; ++type) paths.push_back(AudioManager::getBgmPath(type));
  for (int type = 1; type <= 11; ++type) paths.push_back(AudioManager::getSePath(type));
  for (int type = 0; type <= 12; ++type) paths.push_back(AudioManager::getJinglePath(type));
  return paths;
}

// Each test gets its own harness, content folder, recording engine and manager. The manager is
// built and initialised with the other members, before SetUp() installs the engine, so these tests
// rely on plays reaching an engine that was set after init().
class AudioManagerTest : public ::testing::Test {
 protected:
  // Runs after the member initialisers, so it cannot influence what init() saw; it decides where
  // the plays of the test body are recorded.
  void SetUp() override { engine::setAudioEngine(audio); }
  // Takes the recorder out of the global slot before the members are destroyed, so the next test
  // does not start with this test's engine.
  void TearDown() override { engine::setAudioEngine(nullptr); }

  // A facade as a fresh process would build it, reading the preferences as they are now.
  engine::RefPtr<AudioManager> makeManager() {
    // The new object starts with a reference of its own and the RefPtr adds another. The release()
    // below drops the first, and must come after the RefPtr has taken hold, or the count would
    // reach zero too early.
    engine::RefPtr<AudioManager> manager(new AudioManager());
    manager->release();  // the RefPtr holds the only reference
    manager->init();
    return manager;
  }

  // Must stay the first member: content takes it in its initialiser, and members are built in
  // declaration order. Destruction runs in reverse, so content restores the search paths while the
  // harness still exists.
  velmora::testing::EngineHarness harness;
  velmora::testing::AudioContent content{harness, allSoundPaths()};
  std::shared_ptr<engine::RecordingAudioEngine> audio = std::make_shared<engine::RecordingAudioEngine>();
  // Built before the test body runs, so a test that wants stored preferences read back has to make
  // another manager, as the volume test does with makeManager().
  engine::RefPtr<AudioManager> manager = makeManager();
};

// Types 4, -1 and 99 lie outside the table on either side and fall back to the title track of type
// 0, so a bad type still yields a usable path.
TEST(AudioManagerPaths, MusicTable) {
  struct Case {
    int type;
    const char* path;
  };
  const Case cases[] = {{0, "sounds/bgm/title.mp3"}, {1, "sounds/bgm/main.mp3"},  {2, "sounds/bgm/lab.mp3"},
                        {3, "sounds/bgm/house.mp3"}, {4, "sounds/bgm/title.mp3"}, {-1, "sounds/bgm/title.mp3"},
                        {99, "sounds/bgm/title.mp3"}};
  for (const Case& c : cases) EXPECT_EQ(AudioManager::getBgmPath(c.type), c.path) << c.type;
}

// Most types map to their own two-digit number, such as 7 to 07.mp3. The exceptions are 5, which
// shares 03.mp3, and 11, which is named camera.mp3 instead of 11.mp3.
TEST(AudioManagerPaths, EffectTableWithItsTwoExceptions) {
  struct Case {
    int type;
    const char* path;
  };
  const Case cases[] = {{1, "sounds/se/01.mp3"}, {2, "sounds/se/02.mp3"},  {3, "sounds/se/03.mp3"},
                        {4, "sounds/se/04.mp3"}, {5, "sounds/se/03.mp3"},  {6, "sounds/se/06.mp3"},
                        {7, "sounds/se/07.mp3"}, {8, "sounds/se/08.mp3"},  {9, "sounds/se/09.mp3"},
                        {10, "sounds/se/10.mp3"}, {11, "sounds/se/camera.mp3"}};
  for (const Case& c : cases) EXPECT_EQ(AudioManager::getSePath(c.type), c.path) << c.type;
}

// The position in files is the jingle type, so the order of the entries matters: files[9] is
// "cat2", and type 9 must give "sounds/jingle/cat2.mp3".
TEST(AudioManagerPaths, JingleTable) {
  const char* const files[] = {"j-27", "aa",   "aaaa", "d_iihi", "d_ofu", "gyaaaa_d", "gyaaaa_e",
                               "hau",  "uu",   "cat2", "cat3",   "cat6",  "cat7"};
  for (int type = 0; type <= 12; ++type) {
    EXPECT_EQ(AudioManager::getJinglePath(type), std::string("sounds/jingle/") + files[type] + ".mp3") << type;
  }
  // 13 is the first value past the table; it and the others, negative or large, fall back to the
  // path of type 0.
  for (int other : {13, 14, -1, 1000}) EXPECT_EQ(AudioManager::getJinglePath(other), "sounds/jingle/j-27.mp3") << other;
}

// The path tests call the static functions alone; this one goes through playSe() and playJingle()
// and checks that the path handed to the engine has the same exceptions and fallback, and that
// these sounds do not loop.
TEST_F(AudioManagerTest, PlayCallsUseTheTablesExceptions) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; the manager comes in
    // as the argument.
    void (*play)(AudioManager&);
    const char* path;
  };
  const Case cases[] = {
      {"effect 5", [](AudioManager& m) { m.playSe(AudioManager::SE_05); }, "sounds/se/03.mp3"},
      {"effect 11", [](AudioManager& m) { m.playSe(AudioManager::SE_CAMERA); }, "sounds/se/camera.mp3"},
      {"jingle 13", [](AudioManager& m) { m.playJingle(static_cast<AudioManager::JingleType>(13)); },
       "sounds/jingle/j-27.mp3"},
      {"effect 1", [](AudioManager& m) { m.playSe(AudioManager::SE_01); }, "sounds/se/01.mp3"},
      {"jingle 9", [](AudioManager& m) { m.playJingle(AudioManager::JINGLE_CAT2); }, "sounds/jingle/cat2.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the log so that each case finds its own play at index 0. Without it the second case
    // would count two plays.
    audio->clearPlays();
    c.play(*manager);
    // Has to be an ASSERT, since the next lines index into the list.
    ASSERT_EQ(audio->plays().size(), 1u);
    EXPECT_EQ(audio->plays()[0].path, c.path);
    EXPECT_FALSE(audio->plays()[0].loop);
  }
}

TEST_F(AudioManagerTest, MusicStartsOnceAndSwitchingStopsTheOldTrack) {
  manager->playBgm(AudioManager::BGM_MAIN, true);
  manager->playBgm(AudioManager::BGM_MAIN, true);
  manager->playBgm(AudioManager::BGM_MAIN, false);  // same track: the loop flag does not restart it
  ASSERT_EQ(audio->plays().size(), 1u);
  // Remembered before the switch, because afterwards the manager only gives out the id of the new
  // track.
  const int first = audio->plays()[0].id;
  EXPECT_EQ(audio->plays()[0].path, "sounds/bgm/main.mp3");
  EXPECT_TRUE(audio->plays()[0].loop);
  EXPECT_TRUE(manager->isBgmPlaying());
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_MAIN);

  manager->playBgm(AudioManager::BGM_LAB, true);
  ASSERT_EQ(audio->plays().size(), 2u);
  EXPECT_EQ(audio->plays()[1].path, "sounds/bgm/lab.mp3");
  // The recorder answers Error for an id that is no longer active, so Error here means the old
  // track was stopped, not that something failed to play.
  EXPECT_EQ(audio->getState(first), AudioState::Error) << "track 1 stopped";
  EXPECT_EQ(audio->getState(audio->plays()[1].id), AudioState::Playing);
  EXPECT_EQ(manager->getBgmId(), audio->plays()[1].id);
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_LAB);
  EXPECT_TRUE(manager->isBgmPlaying());
}

// stopBgm() reaches further than its name says: it also stops the running effects and jingles and
// empties both id lists.
TEST_F(AudioManagerTest, StopBgmStopsMusicEffectsAndJingles) {
  manager->playBgm(AudioManager::BGM_HOUSE, true);
  manager->playSe(AudioManager::SE_03);
  manager->playJingle(AudioManager::JINGLE_AA);
  // A copy of the log, so the three ids can still be looked up after the stop.
  const auto plays = audio->plays();
  ASSERT_EQ(plays.size(), 3u);

  manager->stopBgm();
  EXPECT_FALSE(manager->isBgmPlaying());
  // Checked next to isBgmPlaying() because the two can differ: for a paused track isBgmPlaying()
  // is false while getBgmPlaying() stays true. After a stop both must be false.
  EXPECT_FALSE(manager->getBgmPlaying());
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_NONE);
  EXPECT_EQ(manager->getBgmId(), kInvalidAudioId);
  for (const auto& p : plays) EXPECT_EQ(audio->getState(p.id), AudioState::Error) << p.path;
  EXPECT_TRUE(manager->getSeIds().empty());
  EXPECT_TRUE(manager->getJingleIds().empty());

  manager->playBgm(AudioManager::BGM_HOUSE, true);
  // The log keeps stopped plays, so the count is the three from before plus this restart. Had the
  // type not been reset to BGM_NONE, the call would count as a repeat of the same track and be
  // ignored.
  EXPECT_EQ(audio->plays().size(), 4u) << "after a stop the same track starts again";
  EXPECT_TRUE(manager->isBgmPlaying());
}

// Effects and jingles share one stored volume but react differently to a change: running effects
// follow it at once, running jingles keep the volume they started with, and only later jingles
// pick it up.
TEST_F(AudioManagerTest, EffectVolumeAppliesToEffectsAndLeavesJinglesAndMusicAlone) {
  manager->playBgm(AudioManager::BGM_MAIN, true);
  manager->playSe(AudioManager::SE_01);
  manager->playSe(AudioManager::SE_07);
  manager->playJingle(AudioManager::JINGLE_FEVER);
  // The log is in call order, so the indices 0 to 3 match the four play calls above.
  const int bgm = audio->plays()[0].id;
  const int se1 = audio->plays()[1].id;
  const int se7 = audio->plays()[2].id;
  const int jingle = audio->plays()[3].id;

  manager->setSeVolume(0.4f);
  EXPECT_FLOAT_EQ(audio->getVolume(se1), 0.4f);
  EXPECT_FLOAT_EQ(audio->getVolume(se7), 0.4f);
  EXPECT_FLOAT_EQ(audio->getVolume(jingle), 1.0f);
  EXPECT_FLOAT_EQ(audio->getVolume(bgm), 1.0f);

  manager->playJingle(AudioManager::JINGLE_CAT3);
  EXPECT_FLOAT_EQ(audio->plays().back().volume, 0.4f) << "new jingles start at the effect volume";
}

TEST_F(AudioManagerTest, MusicVolumeAppliesToThePlayingTrackOnly) {
  // Plays first, at index 0, as the control sound: its volume must still be 1.0 after both changes
  // of the music volume.
  manager->playSe(AudioManager::SE_02);
  manager->setBgmVolume(0.5f);  // no music yet: stored only
  EXPECT_FLOAT_EQ(audio->getVolume(audio->plays()[0].id), 1.0f);
  manager->playBgm(AudioManager::BGM_TITLE, true);
  // The 0.5 stored while nothing was playing becomes the start volume of the track; the 0.2 set
  // next has to reach the track that is already running.
  EXPECT_FLOAT_EQ(audio->plays().back().volume, 0.5f);
  manager->setBgmVolume(0.2f);
  EXPECT_FLOAT_EQ(audio->getVolume(manager->getBgmId()), 0.2f);
  EXPECT_FLOAT_EQ(audio->getVolume(audio->plays()[0].id), 1.0f);
}

TEST_F(AudioManagerTest, FreshInstallationPlaysAtFullVolume) {
  // The precondition of the test: with a stored value present, 1.0 would say nothing about the
  // default.
  EXPECT_FALSE(engine::Preferences::instance().hasKey("bgm_volume"));
  EXPECT_FLOAT_EQ(manager->getBgmVolume(), 1.0f);
  EXPECT_FLOAT_EQ(manager->getSeVolume(), 1.0f);
  manager->playBgm(AudioManager::BGM_TITLE, true);
  manager->playSe(AudioManager::SE_04);
  manager->playJingle(AudioManager::JINGLE_HAU);
  for (const auto& p : audio->plays()) EXPECT_FLOAT_EQ(p.volume, 1.0f) << p.path;
}

TEST_F(AudioManagerTest, VolumesAreStoredFlushedAndReadBack) {
  manager->setBgmVolume(0.25f);
  manager->setSeVolume(0.75f);
  auto& prefs = engine::Preferences::instance();
  // The fallback of -1 is not a volume the test sets, so a missing key cannot pass for a stored
  // one.
  EXPECT_FLOAT_EQ(prefs.getFloatForKey("bgm_volume", -1), 0.25f);
  EXPECT_FLOAT_EQ(prefs.getFloatForKey("se_volume", -1), 0.75f);

  // The file holds them: a new process reads them back.
  const std::string file = prefs.filePath();
  // Closing and reopening the same path makes the following reads depend on what reached the disk,
  // not on values still held in memory.
  prefs.close();
  prefs.open(file);
  auto next = makeManager();
  EXPECT_FLOAT_EQ(next->getBgmVolume(), 0.25f);
  EXPECT_FLOAT_EQ(next->getSeVolume(), 0.75f);
  next->playBgm(AudioManager::BGM_MAIN, true);
  next->playSe(AudioManager::SE_06);
  // Index 0 is the first play of the new manager, because the fixture's own manager has played
  // nothing in this test.
  EXPECT_FLOAT_EQ(audio->plays()[0].volume, 0.25f);
  EXPECT_FLOAT_EQ(audio->plays()[1].volume, 0.75f);
}

TEST_F(AudioManagerTest, FinishedEffectsAndJinglesLeaveTheirLists) {
  manager->playSe(AudioManager::SE_10);
  manager->playSe(AudioManager::SE_09);
  manager->playJingle(AudioManager::JINGLE_UU);
  const int se10 = audio->plays()[0].id;
  const int se9 = audio->plays()[1].id;
  const int jingle = audio->plays()[2].id;
  // Ids are listed in the order the effects were started, not by effect number: 10 comes before 9.
  EXPECT_EQ(manager->getSeIds(), (std::vector<int>{se10, se9}));
  EXPECT_EQ(manager->getJingleIds(), std::vector<int>{jingle});

  audio->finish(se10);
  audio->finish(jingle);
  EXPECT_EQ(manager->getSeIds().size(), 2u) << "reports arrive at the next tick";
  // The tick delivers the waiting reports, and the manager drops the finished ids in response.
  harness.tick();
  EXPECT_EQ(manager->getSeIds(), std::vector<int>{se9});
  EXPECT_TRUE(manager->getJingleIds().empty());

  // Shows that the remaining effect is still tracked after its neighbour was removed from the
  // list.
  manager->setSeVolume(0.3f);
  EXPECT_FLOAT_EQ(audio->getVolume(se9), 0.3f);
}

// Without loop, the end report has the same effect on the state as a stop: no type, no id, not
// playing.
TEST_F(AudioManagerTest, EndOfANonLoopingTrackClearsTheMusicState) {
  manager->playBgm(AudioManager::BGM_LAB, false);
  audio->finish(manager->getBgmId());
  harness.tick();
  EXPECT_FALSE(manager->getBgmPlaying());
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_NONE);
  EXPECT_EQ(manager->getBgmId(), kInvalidAudioId);
  manager->playBgm(AudioManager::BGM_LAB, false);
  // One play from before the end and one after it. If the type had stayed BGM_LAB, the second call
  // would have been taken for a repeat and skipped.
  EXPECT_EQ(audio->plays().size(), 2u) << "the same track can start again";
}

// The counterpart of the test above: for a track started with loop, an end report must not clear
// the type, the id or the playing flag.
TEST_F(AudioManagerTest, EndReportOfALoopingTrackKeepsTheMusicState) {
  manager->playBgm(AudioManager::BGM_MAIN, true);
  const int id = manager->getBgmId();
  audio->finish(id);
  harness.tick();
  EXPECT_TRUE(manager->getBgmPlaying());
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_MAIN);
  EXPECT_EQ(manager->getBgmId(), id);
}

TEST_F(AudioManagerTest, PauseAndResumeEverySoundWithoutChangingTheMusicState) {
  manager->playBgm(AudioManager::BGM_MAIN, true);
  manager->playSe(AudioManager::SE_08);
  manager->pauseBackgroundMusic();
  for (const auto& p : audio->plays()) EXPECT_EQ(audio->getState(p.id), AudioState::Paused) << p.path;
  EXPECT_FALSE(manager->isBgmPlaying()) << "a paused track is not playing";
  EXPECT_TRUE(manager->getBgmPlaying());
  EXPECT_EQ(manager->getBgmType(), AudioManager::BGM_MAIN);
  // A paused track still counts as the current one, so asking for it again starts nothing; the
  // count stays at two, the music and the effect.
  manager->playBgm(AudioManager::BGM_MAIN, true);
  EXPECT_EQ(audio->plays().size(), 2u);

  manager->resumeBackgroundMusic();
  for (const auto& p : audio->plays()) EXPECT_EQ(audio->getState(p.id), AudioState::Playing) << p.path;
  EXPECT_TRUE(manager->isBgmPlaying());
}

TEST_F(AudioManagerTest, MissingMusicFileLeavesNoTrackPlaying) {
  // The file goes after the manager was built, so the failure shows up when the track is played,
  // not during set-up.
  content.remove("sounds/bgm/house.mp3");
  manager->playBgm(AudioManager::BGM_HOUSE, true);
  EXPECT_EQ(manager->getBgmId(), kInvalidAudioId);
  EXPECT_FALSE(manager->isBgmPlaying());
  EXPECT_TRUE(audio->plays().empty());
  manager->setBgmVolume(0.5f);  // nothing to apply it to
  // Stopping with no valid track must work too and leave the state cleared.
  manager->stopBgm();
  EXPECT_FALSE(manager->getBgmPlaying());
}

TEST_F(AudioManagerTest, MissingEffectOrJingleFileLeavesNoIdBehind) {
  content.remove("sounds/se/06.mp3");
  content.remove("sounds/jingle/hau.mp3");
  manager->playSe(AudioManager::SE_06);
  manager->playJingle(AudioManager::JINGLE_HAU);
  // A failed play must not leave an invalid id in the list, where this volume change would then
  // try to use it.
  manager->setSeVolume(0.1f);
  harness.tick();
  EXPECT_TRUE(audio->plays().empty());
  EXPECT_TRUE(manager->getSeIds().empty());
  EXPECT_TRUE(manager->getJingleIds().empty());
}

TEST_F(AudioManagerTest, GetInstanceIsOneFacadeReadingThePreferences) {
  // Stored before getInstance() is called here, since the facade takes its volumes from the
  // preferences when it is set up. The music volume is left unset and so must come out as 1.0.
  engine::Preferences::instance().setFloatForKey("se_volume", 0.5f);
  AudioManager* first = AudioManager::getInstance();
  EXPECT_EQ(AudioManager::getInstance(), first);
  EXPECT_FLOAT_EQ(first->getSeVolume(), 0.5f);
  EXPECT_FLOAT_EQ(first->getBgmVolume(), 1.0f);
}

}  // namespace
