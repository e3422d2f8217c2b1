/*
 * Drives the application object through launch, background and foreground, and calls the two
 * handlers for the end of a reward video, on the fixture's headless engine. Time comes from the
 * harness clock, which is set just before the call that should see it, so the time away is an
 * exact number. The tests then look at the shared state these calls leave behind: the isSaveTime
 * flag, the saved time stamp, the field's units, the director and the recorded sounds. GameData is
 * one shared object, so a test first sets the values it depends on.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/GameApplication.h"
#include "app_fixture.h"
#include "audio/AudioManager.h"
#include "engine/director.h"
#include "engine/jni.h"
#include "engine/preferences.h"
#include "net/TransferProtocol.h"

namespace {

class Lifecycle : public AppTest {
 protected:
  engine::Preferences& prefs() { return engine::Preferences::instance(); }
};

TEST_F(Lifecycle, LaunchSetsUpTheViewAndRunsTheLogo) {
  // The harness starts with the game's own values; other ones show that the launch sets them.
  auto& director = engine::Director::instance();
  director.setAnimationInterval(1.0f / 60);
  director.getView()->setDesignResolutionFixedWidth({320, 480});
  GameApplication app;
  ASSERT_TRUE(app.applicationDidFinishLaunching());
  EXPECT_FLOAT_EQ(director.getAnimationInterval(), 1.0f / 30);
  EXPECT_EQ(director.getView()->getDesignResolutionSize(), engine::Size(640, 960));
  // The running scene is looked up only after one tick of the harness.
  h.tick();
  ASSERT_NE(director.getRunningScene(), nullptr);
  EXPECT_FALSE(isSaveTime);
}

// A start asks for a redeem whose answer never came, once, at its first title.
TEST_F(Lifecycle, LaunchAsksTheFirstTitleToResumeAPendingRedeem) {
  velmora::net::takeResumeAtStart();  // as an earlier launch in this process may have left it
  GameApplication app;
  app.applicationDidFinishLaunching();
  EXPECT_TRUE(velmora::net::takeResumeAtStart());
  EXPECT_FALSE(velmora::net::takeResumeAtStart()) << "once";
}

// The second call comes 500 later without a foreground in between. Overwriting the stamp would
// lose those 500 from the time away, so 1'000'000 has to stay.
TEST_F(Lifecycle, BackgroundTwiceKeepsTheFirstTimeStamp) {
  GameApplication app;
  app.applicationDidFinishLaunching();
  h.clock().set(1'000'000);
  app.applicationDidEnterBackground();
  EXPECT_TRUE(isSaveTime);
  EXPECT_FALSE(engine::Director::instance().isAnimating());
  h.clock().set(1'000'500);
  app.applicationDidEnterBackground();
  EXPECT_EQ(prefs().getIntegerForKey("saveTime"), 1'000'000);
  app.applicationWillEnterForeground();
  EXPECT_FALSE(isSaveTime);
  EXPECT_TRUE(engine::Director::instance().isAnimating());
}

// The music pauses in the background; a reward video's end, watched or closed, resumes it.
TEST_F(Lifecycle, BackgroundPausesSoundAndTheRewardVideosEndResumesIt) {
  std::vector<std::string> cancels;
  const int observer = engine::jni::addCallObserver([&](const engine::jni::CallRecord& call) {
    if (call.method == "cancelLocalNotification" && !call.args.empty())
      cancels.push_back(std::to_string(std::get<std::int32_t>(call.args[0].value())));
  });
  GameApplication app;
  app.applicationDidFinishLaunching();
  AudioManager::getInstance()->playBgm(AudioManager::BGM_MAIN, true);
  const int music = AudioManager::getInstance()->getBgmId();
  ASSERT_EQ(sound->getState(music), engine::AudioState::Playing);

  app.applicationDidEnterBackground();
  EXPECT_EQ(sound->getState(music), engine::AudioState::Paused);
  GameApplication::feaver();
  EXPECT_EQ(sound->getState(music), engine::AudioState::Playing);
  // After the watched end the record holds one cancel, of id 1; the second trip to the background
  // and the closed end must add none.
  EXPECT_EQ(cancels, std::vector<std::string>{"1"});

  app.applicationDidEnterBackground();
  GameApplication::feavercancel();
  EXPECT_EQ(sound->getState(music), engine::AudioState::Playing);
  EXPECT_EQ(cancels.size(), 1u) << "closing the video cancels no notification";
  engine::jni::removeCallObserver(observer);
}

TEST_F(Lifecycle, TimeAwayIsCreditedOnlyWhenTheTutorialIsComplete) {
  const struct {
    int tutoStep;
    int expectedCredit;
  } cases[] = {{15, 3600}, {14, 0}};
  for (const auto& c : cases) {
    GameData* data = GameData::getInstance();
    // Units planted for the previous case are still in the shared list and are removed first.
    data->units.clear();
    data->setTutoStep(c.tutoStep);
    TumbitUnit* a = plant(0);
    TumbitUnit* b = plant(1);
    const int before = a->getNowGrowStep();
    GameApplication app;
    app.applicationDidFinishLaunching();
    h.clock().set(2'000'000);
    app.applicationDidEnterBackground();
    h.clock().set(2'003'600);
    app.applicationWillEnterForeground();
    EXPECT_EQ(a->getNowGrowStep() - before, c.expectedCredit) << "tutorial step " << c.tutoStep;
    EXPECT_EQ(b->getNowGrowStep() - before, c.expectedCredit) << "tutorial step " << c.tutoStep;
  }
}

TEST_F(Lifecycle, MissingTimeStampCreditsNothing) {
  GameData* data = GameData::getInstance();
  data->setTutoStep(15);
  TumbitUnit* a = plant(0);
  // Without the stamp, elapsed time must not be counted from zero, which would credit the whole
  // clock reading. The tutorial step is 15, so the tutorial rule is not what keeps the credit at
  // 0.
  prefs().deleteValueForKey("saveTime");
  GameApplication app;
  app.applicationDidFinishLaunching();
  EXPECT_EQ(a->getNowGrowStep(), 0);
}

TEST_F(Lifecycle, FeaverGrowsYoungUnitsOnly) {
  GameData* data = GameData::getInstance();
  TumbitUnit* young = plant(0);
  GrowStepData steps;
  steps.stepLength[0] = 30;
  steps.stepLength[1] = 30;
  steps.stepLength[2] = 30;
  steps.stepLength[3] = 180;
  young->setGrowStepData(steps);
  TumbitUnit* grown = plant(1);
  grown->setNowUnitGrow(UNIT_GROW_FULL);
  grown->setNowGrowStep(77);
  data->setBgmCheckFlg(false);
  GameApplication::feaver();
  // 90 is 30 + 30 + 30, the first three step lengths; the fourth, 180, is left out. The full-grown
  // unit keeps its 77.
  EXPECT_EQ(young->getNowGrowStep(), 90);
  EXPECT_EQ(grown->getNowGrowStep(), 77);
  EXPECT_TRUE(data->getBgmCheckFlg());
  EXPECT_TRUE(played("sounds/jingle/j-27.mp3"));
}

TEST_F(Lifecycle, FeaverOnAnEmptyFieldAndCancel) {
  GameData* data = GameData::getInstance();
  data->units.clear();
  data->setBgmCheckFlg(false);
  GameApplication::feaver();
  EXPECT_TRUE(data->getBgmCheckFlg());
  EXPECT_EQ(sound->plays().size(), 1u);
  data->setBgmCheckFlg(false);
  // The jingle from the watched end is dropped from the record, so the empty check below covers
  // the cancel alone.
  sound->clearPlays();
  GameApplication::feavercancel();
  EXPECT_TRUE(data->getBgmCheckFlg());
  EXPECT_TRUE(sound->plays().empty());
}

}  // namespace
