// The tutorial on every screen shape: each pointer of the field puts its fingertip on the point it
// names (the field spreads and scales its rows away from 2:3, so fixed screen points would miss),
// and the planting guides leave the bottom row they talk about in view.
#include <gtest/gtest.h>

#include <string>

#include "engine/actions.h"
#include "engine/button.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "panels/SeedLayer.h"
#include "support/pointer_checks.h"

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
};

// The body of a cat's picture: over its middle, a third of the way up (the head is above, the
// tail to the right); `fromLeft` of the way across.
engine::Vec2 bodyOf(const engine::Node* picture, float fromLeft = 0.5f) {
  const engine::Rect box = picture->getWorldBoundingBox();
  return {box.minX() + box.size.width * fromLeft, box.minY() + box.size.height * 0.3f};
}
// The hints end on slot 25 a sixth of its width in from its left edge, where the hand still fits
// on the screen.
float hintEndX(const engine::Node* lastSlot) {
  const engine::Rect box = lastSlot->getWorldBoundingBox();
  return box.minX() + box.size.width / 6;
}

// Each closed guide that shows the pointer puts its fingertip, within a few points, on the point
// it names, the whole hand on the screen; across the bob the tip stays on its target.
TEST_P(FieldTutorialShapes, EachPointerPutsItsFingertipOnItsPoint) {
  using velmora::testing::centreOfBox;
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  h.touch(h.centreOf(footer("Button_Seed")));  // the seed panel for the row of step 8
  h.advance(0.5);
  ASSERT_NE(seedPanel(), nullptr);
  engine::Sprite* pointer = layer->getPointerSprite();
  data->setTutoStep(1);
  layer->naviLayerClose();  // the first unit, on slot 21, and the pointer on its body
  ASSERT_NE(unitOn(20), nullptr);
  {
    SCOPED_TRACE("first cat");
    EXPECT_TRUE(pointer->isVisible());
    velmora::testing::expectFingertipAt(pointer, bodyOf(unitOn(20)));
    velmora::testing::expectHandOnScreen(pointer);
  }
  struct Row {
    int step;
    engine::Node* target;
  };
  const Row rows[] = {
      {3, footer("Button_Move")},
      {6, footer("Button_Seed")},
      {8, seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")},
      {9, footer("Button_Powerup")},
      {12, layer->getChildByTag(MainLayer::kHouseButtonTag)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.step);
    ASSERT_NE(row.target, nullptr);
    data->setTutoStep(row.step);
    pointer->stopAllActions();  // step 3 keeps the bob it has: it starts from rest here
    placeFingertip(pointer, layer->tutorialPoint(MainLayer::TutorialTarget::FirstUnit));
    layer->naviLayerClose();
    EXPECT_TRUE(pointer->isVisible());
    velmora::testing::expectFingertipAt(pointer, centreOfBox(row.target));
    velmora::testing::expectHandOnScreen(pointer);
    if (row.step == 3)
      pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
          engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
    for (int frame = 0; frame < 60; frame += 6) {
      h.tick(6);
      velmora::testing::expectFingertipIn(pointer, row.target->getWorldBoundingBox());
    }
  }
}

// The planting drag runs over the bottom row's slots, from slot 21's centre to slot 25, never over
// the gap to the row above; the harvest's trace runs over the bodies of the cats on them.
TEST_P(FieldTutorialShapes, TheHintsRunOverTheBottomRow) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  engine::Sprite* pointer = layer->getPointerSprite();
  data->setTutoStep(6);
  layer->naviLayerClose();
  layer->seedLayerSelect(1);  // the drag hint
  const engine::Rect first = slot(20)->getWorldBoundingBox(), last = slot(24)->getWorldBoundingBox();
  h.advance(1.0);
  {
    SCOPED_TRACE("drag start");
    velmora::testing::expectFingertipAt(pointer, {first.midX(), first.midY()});
  }
  h.advance(2.0);
  {
    SCOPED_TRACE("drag end");
    velmora::testing::expectFingertipAt(pointer, {hintEndX(slot(24)), last.midY()});
    velmora::testing::expectFingertipIn(pointer, last);
  }
  for (int frame = 0; frame < 90; frame += 3) {
    h.tick(3);
    SCOPED_TRACE(frame);
    EXPECT_NEAR(fingertipOf(pointer).y, first.midY(), velmora::testing::kFingertipTolerance);
    velmora::testing::expectHandOnScreen(pointer);
  }

  data->units.clear();
  for (int i = 20; i < 25; ++i) plant(i);
  layer->setupUnitImage(true);
  data->setTutoStep(8);
  layer->seedLayerClose();  // the trace hint
  // The bodies where the hint was laid out; the pictures pulse on meanwhile.
  const engine::Vec2 traceEnd{hintEndX(slot(24)), bodyOf(unitOn(24)).y};
  {
    SCOPED_TRACE("trace start");
    velmora::testing::expectFingertipAt(pointer, bodyOf(unitOn(20)));
  }
  h.advance(2.0);
  {
    SCOPED_TRACE("trace end");
    velmora::testing::expectFingertipAt(pointer, traceEnd);
    velmora::testing::expectHandOnScreen(pointer);
  }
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
  velmora::testing::expectFingertipIn(
      layer->getPointerSprite(),
      seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")->getWorldBoundingBox());
}

// The open seed panel's window leaves the whole bottom row in view at every shape, and its close
// button lies on no slot and closes it.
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
    EXPECT_GE(slotBox.minY(), window.maxY());
  }
  // Over the list's last entry, the button is the one drawn and touched.
  h.touch(h.centreOf(seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  for (int i = 0; seedPanel() && i < 30; ++i) h.tick();
  EXPECT_EQ(seedPanel(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, FieldTutorialShapes, ::testing::ValuesIn(velmora::testing::kScreenShapes),
                         velmora::testing::screenShapeName);

}  // namespace
