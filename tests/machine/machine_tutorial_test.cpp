// The tutorial steps 3 to 5 on the machine: the guide after the opening wipe, the first seeds
// bringing the next guide, the pointer on the move button, and nothing saved before the tutorial
// is complete.
#include <gtest/gtest.h>

#include "app/GameScene.h"
#include "machine_fixture.h"
#include "support/pointer_checks.h"

namespace {

class MachineTutorial : public MachineTest {
 protected:
  explicit MachineTutorial(engine::Size frame = {640, 960}) : MachineTest(frame) {}
  void SetUp() override {
    MachineTest::SetUp();
    GameData::getInstance()->setTutoStep(3);
  }
  // Closes the guide of texts 3 and breaks the machine; the seed is then on its way.
  void breakTheFirstMachine(TapLayer* layer) {
    closeGuide(layer);
    GameData* data = GameData::getInstance();
    countTapsUpToTheBreak();
    tapMachine();
    ASSERT_EQ(data->getAlterUnitStep(), TapLayer::kBroken);
    for (int i = 0; i < 120 && data->getAlterUnitStep() != TapLayer::kEjected; ++i) h.tick();
    h.advance(0.4);  // the seed has arrived
  }
};

TEST_F(MachineTutorial, StepsThreeToFiveEndOnTheMoveButton) {
  TapLayer* layer = enterMachine();
  GameData* data = GameData::getInstance();
  EXPECT_EQ(childOf<NaviLayer>(layer), nullptr) << "the guide waits for the opening wipe";
  h.advance(0.4);
  NaviLayer* guide = childOf<NaviLayer>(layer);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getDelegate(), nullptr);
  EXPECT_EQ(data->getTutoStep(), 4);
  EXPECT_EQ(bridgeCount("showIntersAdView()"), 0);

  breakTheFirstMachine(layer);
  guide = childOf<NaviLayer>(layer);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(guide->getDelegate(), layer);
  EXPECT_EQ(data->getTutoStep(), 5);
  h.advance(2.0);
  EXPECT_EQ(data->getAlterUnitStep(), TapLayer::kEjected) << "no new machine during the tutorial";

  closeGuide(layer);
  auto* pointer = dynamic_cast<engine::Sprite*>(layer->getChildByTag(TapLayer::kPointerTag));
  ASSERT_NE(pointer, nullptr);
  EXPECT_FLOAT_EQ(pointer->getGlobalZOrder(), 999);
  velmora::testing::expectFingertipAt(
      pointer, velmora::testing::centreOfBox(layer->getFooterNode()->getChildByName("Button_Move")));

  h.touch("FooterNode/Button_Powerup");
  h.touch("FooterNode/Button_Seed");
  EXPECT_TRUE(layer->getButtonsEnabled()) << "only the move button works at step 5";
  h.touch("FooterNode/Button_Move");
  h.advance(0.5);
  EXPECT_NE(dynamic_cast<GameScene*>(h.scene()), nullptr);
}

TEST_F(MachineTutorial, TheMenuAndTheMoveButtonDoNothingAtStepFour) {
  TapLayer* layer = enterMachine();
  h.advance(0.4);
  closeGuide(layer);
  h.touch("HeaderNode/Button_Menu");
  EXPECT_FALSE(layer->isMenuOpen());
  h.touch("FooterNode/Button_Move");
  EXPECT_TRUE(layer->getButtonsEnabled());
}

TEST_F(MachineTutorial, NothingIsSavedBelowStep15) {
  TapLayer* layer = enterMachine();
  GameData* data = GameData::getInstance();
  h.advance(0.4);
  breakTheFirstMachine(layer);
  ASSERT_GT(data->getSeedNum(1) + data->getSeedNum(2), 0);
  data->setMadLevel(3);
  h.advance(31.0);  // past the periodic save
  countTapsUpToTheBreak();
  data->setAlterUnitStep(TapLayer::kIntact);
  closeGuide(layer);
  tapMachine();
  h.touch("FooterNode/Button_Move");  // left with a break pending
  h.advance(0.5);
  ReopenedSave saved;
  EXPECT_EQ(saved->getMadLevel(), 1);
  for (int kind = 1; kind <= GameData::kSeedKinds; ++kind) EXPECT_EQ(saved->getSeedNum(kind), 0) << kind;
}

TEST_F(MachineTutorial, NoPlayTimeDuringTheTutorial) {
  GameData* data = GameData::getInstance();
  plant(0, UNIT_GROW_SEED);
  enterMachine();
  h.advance(3.0);
  EXPECT_EQ(data->units[0]->getNowGrowStep(), 0);
}

// On every screen shape: both guides leave the machine they talk about in view (the last page of
// texts 4, which sends the player to the move button, that button), and the pointer of step 5
// stands on the move button.
class MachineTutorialShapes : public MachineTutorial, public ::testing::WithParamInterface<engine::Size> {
 protected:
  MachineTutorialShapes() : MachineTutorial(GetParam()) {}
  void expectClearOf(TapLayer* layer, engine::Node* shown) const {
    NaviLayer* guide = childOf<NaviLayer>(layer);
    ASSERT_NE(guide, nullptr);
    const engine::Rect box = guide->getGuideBox(), area = shown->getWorldBoundingBox();
    EXPECT_FALSE(box.intersectsRect(area))
        << "guide " << box.minY() << " to " << box.maxY() << ", " << area.minY() << " to " << area.maxY();
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), visible().height);
  }
};

TEST_P(MachineTutorialShapes, TheGuidesLeaveTheMachineInViewAndThePointerStandsOnTheMoveButton) {
  TapLayer* layer = enterMachine();
  h.advance(0.4);
  engine::Node* move = layer->getFooterNode()->getChildByName("Button_Move");
  for (int page = 0; page < 2; ++page) {
    SCOPED_TRACE(page);
    expectClearOf(layer, layer->getUnitSprite());
    if (page == 0) h.touch(engine::Vec2(10, 10));
  }
  breakTheFirstMachine(layer);
  expectClearOf(layer, layer->getUnitSprite());
  h.touch(engine::Vec2(10, 10));
  expectClearOf(layer, move);
  h.touch(engine::Vec2(10, 10));
  auto* pointer = dynamic_cast<engine::Sprite*>(layer->getChildByTag(TapLayer::kPointerTag));
  ASSERT_NE(pointer, nullptr);
  velmora::testing::expectFingertipAt(pointer, velmora::testing::centreOfBox(move));
  velmora::testing::expectHandOnScreen(pointer);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MachineTutorialShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
