// The tutorial on every screen shape: each pointer of the field stands on the node it shows (the
// field spreads and scales its rows away from 2:3, so fixed screen points would miss), and the
// planting guides leave the bottom row they talk about in view.
#include <gtest/gtest.h>

#include <string>

#include "engine/button.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "panels/SeedLayer.h"

namespace {

class FieldTutorialShapes : public FieldTest, public ::testing::WithParamInterface<engine::Size> {
 protected:
  FieldTutorialShapes() : FieldTest(GetParam()) {}

  engine::Node* slot(int index) const {
    return field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1));
  }
  // The picture of the unit standing on a slot.
  engine::Node* unitOn(int index) const { return slot(index)->getChildByTag(index + 1); }
  engine::Node* footer(const char* name) const { return field()->getFooterNode()->findByPath(name); }
  SeedLayer* seedPanel() const {
    for (const auto& child : field()->getChildren())
      if (auto* panel = dynamic_cast<SeedLayer*>(child.get())) return panel;
    return nullptr;
  }
  NaviLayer* guide() const {
    for (const auto& child : field()->getChildren())
      if (auto* navi = dynamic_cast<NaviLayer*>(child.get())) return navi;
    return nullptr;
  }
  void closeGuide() {
    engine::RefPtr<NaviLayer> shown(guide());
    ASSERT_NE(shown.get(), nullptr);
    for (int i = 0; shown->getParent() && i < 20; ++i) h.touch(engine::Vec2(320, 600));
    ASSERT_EQ(shown->getParent(), nullptr);
  }
  static void expectOn(engine::Vec2 tip, engine::Node* target) {
    ASSERT_NE(target, nullptr);
    expectOn(tip, target->getWorldBoundingBox());
  }
  static void expectOn(engine::Vec2 tip, const engine::Rect& box) {
    EXPECT_TRUE(box.containsPoint(tip))
        << "tip (" << tip.x << ", " << tip.y << ") outside (" << box.minX() << ", " << box.minY() << ") to ("
        << box.maxX() << ", " << box.maxY() << ")";
  }
};

// Each closed guide that shows the pointer: its tip lies on the node it points at.
TEST_P(FieldTutorialShapes, EachPointerStandsOnTheNodeItShows) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  h.touch(h.centreOf(footer("Button_Seed")));  // the seed panel for the row of step 8
  h.advance(0.5);
  ASSERT_NE(seedPanel(), nullptr);
  struct Row {
    int step;
    engine::Node* target;
  };
  data->setTutoStep(1);
  layer->naviLayerClose();  // the first unit, on slot 21, and the pointer on it
  EXPECT_TRUE(layer->getPointerSprite()->isVisible());
  expectOn(layer->getPointerSprite()->getPosition(), unitOn(20));
  const Row rows[] = {
      {3, footer("Button_Move")},
      {6, footer("Button_Seed")},
      {8, seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")},
      {9, footer("Button_Powerup")},
      {12, layer->getChildByTag(MainLayer::kHouseButtonTag)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    data->setTutoStep(row.step);
    layer->naviLayerClose();
    EXPECT_TRUE(layer->getPointerSprite()->isVisible());
    expectOn(layer->getPointerSprite()->getPosition(), row.target);
  }
}

// The drag and trace hints run from the unit on slot 21 to the units on slots 24 and 25.
TEST_P(FieldTutorialShapes, TheHintsRunAlongTheUnitsOfTheBottomRow) {
  for (int i = 20; i < 25; ++i) plant(i);
  MainLayer* layer = enterField();
  expectOn(layer->tutorialPoint(MainLayer::TutorialTarget::FirstUnit), unitOn(20));
  expectOn(layer->tutorialPoint(MainLayer::TutorialTarget::HintEnd),
           unitOn(23)->getWorldBoundingBox().unionWith(unitOn(24)->getWorldBoundingBox()));
}

// Texts 6 and 7 talk about the units just planted: the guide stays clear of the bottom row and on
// the screen; then the pointer shows the panel's close button.
TEST_P(FieldTutorialShapes, ThePlantingGuidesLeaveTheBottomRowInView) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  data->setTutoStep(6);
  h.touch(h.centreOf(footer("Button_Seed")));
  h.advance(0.5);
  for (int i = 20; i < 25; ++i) layer->plantInSlot(i, slot(i)->getPosition());
  ASSERT_EQ(data->getTutoStep(), 7);
  for (int texts : {6, 7}) {
    SCOPED_TRACE(texts);
    h.advance(1.0);
    ASSERT_NE(guide(), nullptr);
    const engine::Rect box = guide()->getGuideBox(), row = layer->bottomRowArea();
    EXPECT_FALSE(box.intersectsRect(row)) << "guide from " << box.minY() << " to " << box.maxY()
                                          << ", row from " << row.minY() << " to " << row.maxY();
    EXPECT_GE(box.minY(), 0);
    EXPECT_LE(box.maxY(), visible().height);
    closeGuide();
  }
  expectOn(layer->getPointerSprite()->getPosition(),
           seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close"));
}

// The open seed panel's window leaves the whole bottom row in view but on the 2:3 design (where
// the layout's row reaches 9 points under it), and its close button lies on no slot and closes it.
TEST_P(FieldTutorialShapes, TheOpenSeedPanelLeavesTheSlotsFree) {
  enterField();
  h.touch(h.centreOf(footer("Button_Seed")));
  h.advance(0.5);
  ASSERT_NE(seedPanel(), nullptr);
  const engine::Rect window = seedPanel()->getWindow()->getWorldBoundingBox();
  const engine::Rect close =
      seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")->getWorldBoundingBox();
  for (int i = 0; i < 25; ++i) {
    SCOPED_TRACE(i);
    const engine::Rect slotBox = slot(i)->getWorldBoundingBox();
    EXPECT_FALSE(slotBox.intersectsRect(close));
    EXPECT_GE(slotBox.minY(), window.maxY() - 9.0f);
  }
  // Over the list's last entry, the button is the one drawn and touched.
  h.touch(h.centreOf(seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  for (int i = 0; seedPanel() && i < 30; ++i) h.tick();
  EXPECT_EQ(seedPanel(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldTutorialShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
