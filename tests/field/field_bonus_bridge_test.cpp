// The bonus offer and the reward video against the recording Java classes in an embedded JVM:
// the offer's chance ("movieRewardPer"), no offer without a prepared video, and the watch button
// through the Java side's report back (feaver or feavercancel).
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <velmora/build_settings.h>

#include "app/GameApplication.h"
#include "app/RewardEntryPoints.h"
#include "engine/button.h"
#include "engine/jni.h"
#include "engine/preferences.h"
#include "field_fixture.h"
#include "support/jvm_support.h"
#include "panels/BonusLayer.h"

namespace {

constexpr const char* kCalls = "org/velmora/test/Calls";

std::vector<std::string> takeCalls() {
  const std::string all =
      engine::jni::callStaticString(kCalls, "take", "()Ljava/lang/String;").value_or("<take failed>");
  std::vector<std::string> lines;
  std::stringstream in(all);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class FieldBonusBridge : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    JavaVM_* vm = velmora::testing::sharedJvm();
    ASSERT_NE(vm, nullptr) << "the embedded JVM could not be created";
    engine::jni::setJavaVM(vm);
    outputMark = velmora::testing::jvmOutput().size();
    velmora::app::setRewardHandlers(&GameApplication::feaver, &GameApplication::feavercancel);
    ASSERT_TRUE(velmora::app::bindRewardEntryPoints());
    setPrepared(true);
    engine::jni::callStatic(kCalls, "setRewardOutcome", "(I)V", {0});
    takeCalls();
  }
  void TearDown() override {
    velmora::app::setRewardHandlers(nullptr, nullptr);
    setPrepared(true);
    const std::string printed = velmora::testing::jvmOutput().substr(outputMark);
    EXPECT_EQ(printed.find("WARNING"), std::string::npos) << printed;
    engine::jni::setJavaVM(nullptr);
    FieldTest::TearDown();
  }
  static void setPrepared(bool prepared) { engine::jni::callStatic(kCalls, "setPrepared", "(Z)V", {prepared}); }

  // A field of 25 growing units, the chance armed, the offer run with the draw u.
  MainLayer* fillAndOffer(double u) {
    GameData::getInstance()->units.clear();
    for (int i = 0; i < 25; ++i) plant(i, UNIT_GROW_SEED);
    engine::Preferences::instance().setBoolForKey("bonus_chance", true);
    MainLayer* layer = enterField();
    takeCalls();  // the interstitial on entering
    h.random().push(u);
    layer->runBonusOffer();
    return layer;
  }
  BonusLayer* bonusPanel() const {
    for (const auto& child : field()->getChildren())
      if (auto* panel = dynamic_cast<BonusLayer*>(child.get())) return panel;
    return nullptr;
  }

  std::size_t outputMark = 0;
};

// The offer's chance is "movieRewardPer" percent: n = 1 + 100u must exceed 100 - p.
TEST_F(FieldBonusBridge, TheOfferFollowsMovieRewardPer) {
  struct Case {
    std::optional<int> percent;  // none: the default 25
    double u;
    bool offered;
  };
  const Case cases[] = {{0, 0.999, false}, {100, 0.0, true}, {std::nullopt, 0.74, false},
                        {std::nullopt, 0.75, true}, {50, 0.49, false}, {50, 0.5, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.percent.value_or(-1)) + " / " + std::to_string(c.u));
    engine::Preferences& prefs = engine::Preferences::instance();
    if (c.percent)
      prefs.setIntegerForKey("movieRewardPer", *c.percent);
    else
      prefs.deleteValueForKey("movieRewardPer");
    MainLayer* layer = fillAndOffer(c.u);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"isPrepared()"}));
    EXPECT_EQ(bonusPanel() != nullptr, c.offered);
    if (BonusLayer* panel = bonusPanel()) {
      EXPECT_EQ(panel->getDelegate(), layer);
    }
    EXPECT_FALSE(layer->getBonusChance()) << "used up either way";
  }
}

TEST_F(FieldBonusBridge, NoOfferWithoutAPreparedVideo) {
  engine::Preferences::instance().setIntegerForKey("movieRewardPer", 100);
  setPrepared(false);
  MainLayer* layer = fillAndOffer(0.5);
  EXPECT_EQ(bonusPanel(), nullptr);
  EXPECT_FALSE(layer->getBonusChance());
  EXPECT_FALSE(engine::Preferences::instance().getBoolForKey("bonus_chance", true));
}

// Watching: the sound is paused for the video; the Java side's report decides the reward.
TEST_F(FieldBonusBridge, WatchButtonPlaysTheVideoAndTheReportDecides) {
  engine::Preferences::instance().setIntegerForKey("movieRewardPer", 100);
  for (int outcome : {1, 2}) {
    SCOPED_TRACE(outcome == 1 ? "watched" : "closed");
    engine::jni::callStatic(kCalls, "setRewardOutcome", "(I)V", {outcome});
    fillAndOffer(0.5);
    BonusLayer* panel = bonusPanel();
    ASSERT_NE(panel, nullptr);
    h.advance(0.5);
    takeCalls();
    GameData::getInstance()->setBgmCheckFlg(true);
    const int before = GameData::getInstance()->units.front()->getNowGrowStep();
    h.touch(h.centreOf(panel->getPanelNode()->findByPath("Sprite_Win/Button_Movie")));
    EXPECT_EQ(bonusPanel(), nullptr);
    const auto calls = takeCalls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "isPrepared()");
    EXPECT_EQ(calls[1], "showMovieReward()");
    EXPECT_TRUE(GameData::getInstance()->getBgmCheckFlg()) << "restored by the report";
    const TumbitUnit* unit = GameData::getInstance()->units.front().get();
    const GrowStepData steps = unit->getGrowStepData();
    const int fever = steps.stepLength[0] + steps.stepLength[1] + steps.stepLength[2];
    // The touch's two frames may add one grow step of play time.
    EXPECT_NEAR(unit->getNowGrowStep(), outcome == 1 ? fever : before, 1);
  }
}

}  // namespace
