// Coming back after a while: the field tells what happened while the game was away (how many
// cats grew, how many withered, what waits to be harvested) before any interstitial, the player puts
// it away with a tap, and from the first frame back every picture shows the stage its cat pays for.
#include <gtest/gtest.h>

#include <string>

#include "app/GameApplication.h"
#include "engine/atlas.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "field/GuideTalk.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"

namespace {

constexpr int kDay = 24 * 60 * 60;
constexpr char kInterstitial[] = "showIntersAdView()";

class WelcomeBack : public FieldTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  WelcomeBack() : FieldTest(GetParam()) {}

  // A seed that withers within the day away, one that grows and stays grown, one too slow for the
  // trip, a cat withered before and a grown cat that withers.
  void plantField() {
    plant(0, UNIT_GROW_SEED);
    plant(1, UNIT_GROW_SEED)->setNowGrowStep(-3 * kDay);  // still a seed after the day
    TumbitUnit* grows = plant(2, UNIT_GROW_SEED);
    GrowStepData steps = grows->getGrowStepData();
    steps.stepLength[3] = 2 * kDay;  // grown within the day, not withered
    grows->setGrowStepData(steps);
    grows->setNextGrowStep(steps.stepLength[0]);
    TumbitUnit* witheredBefore = plant(3, UNIT_GROW_WITHERED);
    witheredBefore->setNowGrowStep(10 * kDay);
    witheredBefore->setGrowType(BaseUnit::kWitheredKind);
    witheredBefore->setUnitPrice(1);
    plant(4, UNIT_GROW_FULL);
  }
  // The pictures drawn now are the pictures of the stages held now.
  void expectPicturesMatchStages() {
    for (const auto& unit : GameData::getInstance()->units) {
      SCOPED_TRACE(unit->getMadIndex());
      engine::Node* slot = field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" +
                                                              std::to_string(unit->getMadIndex() + 1));
      auto* picture = dynamic_cast<engine::Sprite*>(slot->getChildByTag(unit->getMadIndex() + 1));
      ASSERT_NE(picture, nullptr);
      EXPECT_EQ(picture->getSpriteFrame(),
                engine::SpriteFrameCache::instance().getSpriteFrameByName(unit->getGrowImage()));
    }
  }
  std::string welcomeText() const {
    NaviLayer* guide = field()->getWelcomeBack();
    if (!guide) return "";
    auto* text = guide->getRootNode()->find<engine::Text>("Sprite_Navi/Sprite_Win/Text_Navi");
    return text ? text->getString() : "";
  }
  void putAway() {
    for (int i = 0; field()->getWelcomeBack() && i < 60; ++i) h.touch(engine::Vec2(320, 400));
  }
  engine::Preferences& prefs() { return engine::Preferences::instance(); }
};

// Back from a day in the background over the running field: the credited stages are drawn before
// the next frame, the welcome back says what happened, and a tap puts it away.
TEST_P(WelcomeBack, ADayInTheBackgroundIsToldAtOnce) {
  plantField();
  enterField();
  h.advance(1.0);
  GameApplication app;
  h.clock().set(1'800'000'000);
  app.applicationDidEnterBackground();
  h.clock().set(1'800'000'000 + kDay);
  app.applicationWillEnterForeground();

  expectPicturesMatchStages();
  ASSERT_NE(field()->getWelcomeBack(), nullptr);
  AwayReport expected;
  expected.grew = 1;      // the seed that withers late
  expected.withered = 2;  // the quick seed and the grown cat
  expected.readyGrown = 1;
  expected.readyWithered = 3;  // with the cat withered before, one coin each
  expected.readyCoins = GameData::getInstance()->units[2]->getUnitPrice() + 3;
  EXPECT_EQ(welcomeText(), welcomeBackText(expected));
  EXPECT_NE(welcomeText().find("1匹育って2匹しおれた"), std::string::npos) << welcomeText();
  EXPECT_NE(welcomeText().find("収穫を待っているのは4匹"), std::string::npos) << welcomeText();

  h.tick();
  expectPicturesMatchStages();
  putAway();
  EXPECT_EQ(field()->getWelcomeBack(), nullptr);
  EXPECT_FALSE(GameData::getInstance()->getAwayReport().has_value());
}

// A start two days after the last play: the welcome back comes first and the entry's interstitial
// only once it is put away.
TEST_P(WelcomeBack, AStartTwoDaysLaterTellsBeforeTheInterstitial) {
  plantField();
  prefs().setIntegerForKey("saveTime", 1'800'000'000);
  h.clock().set(1'800'000'000 + 2 * kDay);
  GameApplication app;
  app.applicationDidFinishLaunching();
  enterField();
  h.advance(1.0);
  ASSERT_NE(field()->getWelcomeBack(), nullptr);
  expectPicturesMatchStages();
  EXPECT_TRUE(field()->isInterstitialWaiting());
  EXPECT_EQ(bridgeCount(kInterstitial), 0);
  putAway();
  EXPECT_EQ(bridgeCount(kInterstitial), 1);
  EXPECT_FALSE(field()->isInterstitialWaiting());
}

// A short trip away is not told, and the interstitial comes as it always did.
TEST_P(WelcomeBack, AShortTripIsNotTold) {
  plantField();
  prefs().setIntegerForKey("saveTime", 1'800'000'000);
  h.clock().set(1'800'000'000 + AwayReport::kTellFromSeconds - 1);
  GameApplication app;
  app.applicationDidFinishLaunching();
  enterField();
  h.advance(1.0);
  EXPECT_EQ(field()->getWelcomeBack(), nullptr);
  EXPECT_EQ(bridgeCount(kInterstitial), 1);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WelcomeBack, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
