// Planting on the field: stock spent per slot crossed, the light and water rules, the slot's own
// box, the panel's window, a full field and its reminder, the tutorial's planting lesson
// (steps 6 to 8) and a restart after planting.
#include <gtest/gtest.h>

#include "engine/button.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "field_fixture.h"
#include "panels/SeedLayer.h"

namespace {

class FieldPlantingTest : public FieldTest {
 protected:
  explicit FieldPlantingTest(engine::Size frame = {640, 960}) : FieldTest(frame) {}
  engine::Node* slot(int index) const {
    return field()->getMainNode()->findByPath("Sprite_Bg/Sprite_Mad_" + std::to_string(index + 1));
  }
  // The middle of a slot, in the slot's parent's space (where the scan hands points over).
  engine::Vec2 middleOf(int index) const { return slot(index)->getPosition(); }
  // A world point in the slot's parent's space.
  // The bottom row stands clear of the open panel's window at every shape; a slot moved down to
  // reach `depth` points under the window shows what a touch on the window does there.
  void moveUnderTheWindow(int index, float depth) {
    engine::Node* s = slot(index);
    const float windowTop = seedPanel()->getWindow()->getWorldBoundingBox().maxY();
    const float bottom = s->getWorldBoundingBox().minY();
    const engine::Vec2 from = s->getParent()->convertToNodeSpace({0, bottom});
    const engine::Vec2 to = s->getParent()->convertToNodeSpace({0, windowTop - depth});
    s->setPositionY(s->getPositionY() + (to.y - from.y));
  }
  engine::Vec2 inSlotSpace(int index, engine::Vec2 world) const {
    return slot(index)->getParent()->convertToNodeSpace(world);
  }
  engine::Button* footer(const char* name) const {
    return dynamic_cast<engine::Button*>(field()->getFooterNode()->findByPath(name));
  }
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
  // The seed button opens the panel; its opening animation then ends.
  void openSeedPanel() {
    h.touch(h.centreOf(footer("Button_Seed")));
    ASSERT_NE(seedPanel(), nullptr);
    h.advance(0.5);
  }
  // Touches through every page of the guide on screen, until it has gone (a next one may follow).
  void closeGuide() {
    engine::RefPtr<NaviLayer> shown(guide());
    ASSERT_NE(shown.get(), nullptr);
    for (int i = 0; shown->getParent() && i < 20; ++i) h.touch(engine::Vec2(320, 600));
    ASSERT_EQ(shown->getParent(), nullptr);
  }
  int unitsIn(int index) const {
    int n = 0;
    for (const auto& unit : GameData::getInstance()->units) n += unit->getMadIndex() == index;
    return n;
  }
  int seSounds(AudioManager::SeType type) const { return playCount(AudioManager::getSePath(type)); }

  static void stock(int kind, int count) { GameData::getInstance()->seedNum[std::size_t(kind - 1)] = count; }
};

TEST_F(FieldPlantingTest, ADragAcrossFiveEmptySlotsPlantsAsManySeedsAsTheStockHolds) {
  stock(2, 3);
  MainLayer* layer = enterField();
  openSeedPanel();
  layer->seedLayerSelect(2);
  const int before = seSounds(AudioManager::SE_05);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(layer->plantInSlot(i, middleOf(i))) << "slot " << i;

  GameData* data = GameData::getInstance();
  ASSERT_EQ(data->units.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(data->units[std::size_t(i)]->getMadIndex(), i);
    EXPECT_EQ(data->units[std::size_t(i)]->getSeedType(), 2);
  }
  EXPECT_EQ(data->getSeedNum(2), 0);
  EXPECT_EQ(seSounds(AudioManager::SE_05) - before, 3);
  EXPECT_FALSE(layer->getSeedCursor()->isVisible()) << "the cursor goes with the last seed";
  EXPECT_TRUE(layer->isSeedPanelOpen());
}

TEST_F(FieldPlantingTest, TheLightAndWaterLevelsShapeTheNewUnit) {
  GameData* data = GameData::getInstance();
  data->setShineLevel(1);  // weights [100]: always the seed's first kind
  data->setWaterLevel(2);  // 6 grow steps off: 2 from each of the first three stages
  stock(2, 1);
  MainLayer* layer = enterField();
  openSeedPanel();
  layer->seedLayerSelect(2);
  ASSERT_TRUE(layer->plantInSlot(7, middleOf(7)));
  ASSERT_EQ(data->units.size(), 1u);
  const TumbitUnit& unit = *data->units[0];
  EXPECT_EQ(unit.getGrowType(), 6);
  const GrowStepData steps = unit.getGrowStepData();
  EXPECT_EQ(steps.stepLength[0], 28);
  EXPECT_EQ(steps.stepLength[1], 28);
  EXPECT_EQ(steps.stepLength[2], 28);
  EXPECT_EQ(unit.getNextGrowStep(), 28);
  EXPECT_TRUE(unit.getGrowUp()) << "drawn at the next redraw";
  h.advance(1.6);
  EXPECT_NE(slot(7)->getChildByTag(8), nullptr);
}

TEST_F(FieldPlantingTest, WhatPlantsNothing) {
  GameData* data = GameData::getInstance();
  stock(1, 2);
  MainLayer* layer = enterField();
  openSeedPanel();

  // Above the slot: inside the scan's taller box, outside the slot's own, so the scan ends.
  const engine::Vec2 above = middleOf(3) + engine::Vec2(0, slot(3)->getContentSize().height * 0.7f);
  EXPECT_FALSE(layer->plantInSlot(3, above));
  EXPECT_TRUE(data->units.empty());

  // The chosen seed has no stock: the scan goes on, nothing is planted.
  layer->seedLayerSelect(4);
  EXPECT_TRUE(layer->plantInSlot(3, middleOf(3)));
  EXPECT_TRUE(data->units.empty());

  // A full field.
  layer->seedLayerSelect(1);
  for (int i = 0; i < 25; ++i) plant(i, UNIT_GROW_SEED);
  EXPECT_TRUE(layer->plantInSlot(3, middleOf(3)));
  EXPECT_EQ(data->units.size(), 25u);
  EXPECT_EQ(data->getSeedNum(1), 2);
}

// A slot partly under the seed panel's window: a finger there is on the panel.
TEST_F(FieldPlantingTest, ATouchOnThePanelsWindowPlantsNothingBeneathIt) {
  stock(1, 5);
  MainLayer* layer = enterField();
  openSeedPanel();
  moveUnderTheWindow(20, 9);
  const engine::Vec2 onWindow{h.centreOf(slot(20)).x, 175};
  ASSERT_TRUE(seedPanel()->isOnWindow(onWindow));
  ASSERT_TRUE(slot(20)->getBoundingBox().containsPoint(inSlotSpace(20, onWindow)));
  EXPECT_FALSE(layer->plantInSlot(20, inSlotSpace(20, onWindow)));
  EXPECT_EQ(unitsIn(20), 0);

  const engine::Vec2 aboveWindow{onWindow.x, 240};
  ASSERT_FALSE(seedPanel()->isOnWindow(aboveWindow));
  EXPECT_TRUE(layer->plantInSlot(20, inSlotSpace(20, aboveWindow)));
  EXPECT_EQ(unitsIn(20), 1);
}

TEST_F(FieldPlantingTest, TheTwentyFifthUnitSchedulesTheReminderForTheSlowestUnit) {
  const struct {
    bool localPush;
    int lastSeed;  // seed 1 grows in 60 steps (20 a stage), seed 2 in 90
    const char* reminder;
  } cases[] = {
      {true, 2, "showLocalNotification(すべての種が育ったよ♪,90,1)"},
      {true, 1, nullptr},
      {false, 2, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "local_push " << c.localPush << ", last seed " << c.lastSeed);
    GameData* data = GameData::getInstance();
    data->units.clear();
    bridgeCalls.clear();
    engine::Preferences::instance().setBoolForKey("local_push", c.localPush);
    stock(c.lastSeed, 1);
    for (int i = 0; i < 24; ++i) plant(i, UNIT_GROW_SEED);
    MainLayer* layer = enterField();
    openSeedPanel();
    layer->seedLayerSelect(c.lastSeed);
    ASSERT_TRUE(layer->plantInSlot(24, middleOf(24)));
    ASSERT_EQ(data->units.size(), 25u);
    int reminders = 0;
    for (const auto& call : bridgeCalls) reminders += call.rfind("showLocalNotification(", 0) == 0;
    EXPECT_EQ(reminders, c.reminder ? 1 : 0);
    if (c.reminder) {
      EXPECT_EQ(bridgeCount(c.reminder), 1);
    }
  }
}

// Seeds spent on planting are saved with the units they became: a restart finds both.
TEST_F(FieldPlantingTest, ARestartAfterPlantingFindsTheUnitsAndTheSpentStock) {
  GameData* data = GameData::getInstance();
  stock(2, 5);
  data->save_seed_db();
  MainLayer* layer = enterField();
  openSeedPanel();
  layer->seedLayerSelect(2);
  for (int i = 10; i < 13; ++i) ASSERT_TRUE(layer->plantInSlot(i, middleOf(i)));
  h.advance(3.5);  // the redraw, then the unit save a second later

  ReopenedSave saved;
  EXPECT_EQ(saved->units.size(), 3u);
  EXPECT_EQ(saved->getSeedNum(2), 2);
}

TEST_F(FieldPlantingTest, NothingIsSavedWhilePlantingInTheTutorial) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  data->setTutoStep(6);
  openSeedPanel();
  ASSERT_TRUE(layer->plantInSlot(21, middleOf(21)));
  h.advance(3.5);
  ReopenedSave saved;
  EXPECT_TRUE(saved->units.empty());
}

// At step 6 only slots 21 to 25 take a seed, without spending one; the fifth unit ends the
// lesson with the guide of texts 6 and step 7.
TEST_F(FieldPlantingTest, TheTutorialPlantsOnlyTheBottomRowAndStopsAtFiveUnits) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  for (int step : {5, 7}) {
    data->setTutoStep(step);
    EXPECT_TRUE(layer->plantInSlot(21, middleOf(21)));
    EXPECT_TRUE(data->units.empty()) << "step " << step;
  }
  data->setTutoStep(6);
  openSeedPanel();
  layer->seedLayerSelect(1);
  for (int outside : {4, 19}) {  // slot 5, and slot 20 just before the row
    EXPECT_TRUE(layer->plantInSlot(outside, middleOf(outside)));
    EXPECT_TRUE(data->units.empty()) << "slot " << outside + 1;
  }

  EXPECT_TRUE(layer->plantInSlot(21, middleOf(21)));  // slot 22
  ASSERT_EQ(data->units.size(), 1u);
  EXPECT_EQ(data->units[0]->getGrowType(), 1) << "seed 1's kind at index 0";
  EXPECT_EQ(data->getSeedNum(1), 0) << "no seed spent";
  EXPECT_NE(slot(21)->getChildByTag(22), nullptr) << "drawn at once";
  EXPECT_EQ(guide(), nullptr);

  for (int i : {20, 22, 23}) layer->plantInSlot(i, middleOf(i));
  EXPECT_EQ(data->getTutoStep(), 6);
  layer->plantInSlot(24, middleOf(24));
  EXPECT_EQ(data->units.size(), 5u);
  EXPECT_EQ(data->getTutoStep(), 7);
  EXPECT_NE(guide(), nullptr);
  EXPECT_FALSE(layer->getPointerSprite()->isVisible());
  EXPECT_EQ(layer->getPointerSprite()->getNumberOfRunningActions(), 0u);
}

TEST_F(FieldPlantingTest, TheFirstSeedChosenAtStepSixStartsTheDragHintOnce) {
  MainLayer* layer = enterField();
  GameData::getInstance()->setTutoStep(6);
  engine::Sprite* pointer = layer->getPointerSprite();
  layer->seedLayerSelect(3);
  EXPECT_EQ(layer->getSelectedSeed(), 3);
  EXPECT_EQ(layer->getSeedCursor()->getSpriteFrame(),
            engine::resolvePicture("csb2/seed/seed_03.png", engine::PictureSource::File));
  ASSERT_EQ(pointer->getNumberOfRunningActions(), 1u);
  engine::Action* hint = pointer->getActionByTag(engine::Node::kInvalidTag);
  layer->seedLayerSelect(4);
  EXPECT_EQ(pointer->getNumberOfRunningActions(), 1u);
  EXPECT_EQ(pointer->getActionByTag(engine::Node::kInvalidTag), hint) << "not started again";
  const engine::Vec2 start = layer->tutorialPoint(MainLayer::TutorialTarget::DragStart);
  h.advance(1.0);
  EXPECT_NEAR(pointer->getPositionX(), start.x, 10.0f) << "the drag hint's start";
  EXPECT_NEAR(pointer->getPositionY(), start.y, 5.0f);
}

// Steps 7 and 8: the planted units grow at once, the pointer shows the panel's close button, and
// closing the panel starts the trace hint.
TEST_F(FieldPlantingTest, TheGuidesAfterPlantingGrowTheUnitsAndLeadToTheHarvest) {
  GameData* data = GameData::getInstance();
  MainLayer* layer = enterField();
  data->setTutoStep(6);
  openSeedPanel();
  for (int i = 20; i < 25; ++i) layer->plantInSlot(i, middleOf(i));
  ASSERT_EQ(data->getTutoStep(), 7);

  closeGuide();
  for (const auto& unit : data->units) EXPECT_EQ(unit->getNowUnitGrow(), UNIT_GROW_FULL);
  EXPECT_EQ(data->getTutoStep(), 8);
  ASSERT_NE(guide(), nullptr) << "texts 7";
  EXPECT_NE(slot(20)->getChildByTag(21), nullptr);

  closeGuide();
  engine::Sprite* pointer = layer->getPointerSprite();
  EXPECT_TRUE(pointer->isVisible());
  const engine::Rect close =
      seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")->getWorldBoundingBox();
  EXPECT_TRUE(close.containsPoint(pointer->getPosition())) << "the tip on the panel's close button";

  h.touch(h.centreOf(seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  for (int i = 0; seedPanel() && i < 30; ++i) h.tick();
  EXPECT_EQ(seedPanel(), nullptr);
  EXPECT_FALSE(layer->isSeedPanelOpen());
  EXPECT_TRUE(pointer->isVisible());
  const engine::Vec2 start = layer->tutorialPoint(MainLayer::TutorialTarget::FirstUnit);
  const engine::Vec2 end = layer->tutorialPoint(MainLayer::TutorialTarget::TraceEnd);
  EXPECT_NEAR(pointer->getPositionX(), start.x, 10.0f) << "the trace hint starts at the row's near end";
  h.advance(1.9);
  EXPECT_NEAR(pointer->getPositionX(), end.x, 20.0f) << "and reaches its far end in 2 s";
  EXPECT_NEAR(pointer->getPositionY(), end.y, 3.0f);
}

TEST_F(FieldPlantingTest, PlantingModeLocksTheFooterUntilThePanelCloses) {
  MainLayer* layer = enterField();
  stock(1, 1);
  openSeedPanel();
  EXPECT_TRUE(layer->isSeedPanelOpen());
  EXPECT_FALSE(layer->getButtonsEnabled());
  EXPECT_TRUE(layer->getSeedCursor()->isVisible());
  for (const char* name : {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"})
    EXPECT_FALSE(footer(name)->isTouchEnabled()) << name;
  EXPECT_EQ(seedPanel()->getNowSeedId(), 1);

  h.touch(h.centreOf(seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  h.advance(0.5);
  EXPECT_EQ(seedPanel(), nullptr);
  EXPECT_FALSE(layer->isSeedPanelOpen());
  EXPECT_TRUE(layer->getButtonsEnabled());
  EXPECT_FALSE(layer->getSeedCursor()->isVisible());
  for (const char* name : {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"})
    EXPECT_TRUE(footer(name)->isTouchEnabled()) << name;
}

// The whole gesture: a seed touched in the panel (two pages, so the list hands the finger over
// when it leaves the window) and dragged along the bottom row plants every empty slot it crosses
// while the stock lasts.
TEST_F(FieldPlantingTest, ASeedDraggedOutOfThePanelPlantsTheSlotsItCrosses) {
  GameData* data = GameData::getInstance();
  for (int kind : {1, 3, 4, 5, 6, 7}) stock(kind, 1);
  stock(2, 3);
  plant(21, UNIT_GROW_SEED);
  MainLayer* layer = enterField();
  openSeedPanel();
  ASSERT_EQ(seedPanel()->getList()->getObjectsCount(), 2);
  const engine::Vec2 seed = h.centreOf(seedPanel()->getList()->getObjects(0)->getChildByTag(2)->getChildByName("Sprite_Seed"));
  const int sounds = seSounds(AudioManager::SE_05);
  h.press(seed);
  EXPECT_EQ(layer->getSelectedSeed(), 2);
  const float row = h.centreOf(slot(20)).y;
  for (engine::Vec2 p : {engine::Vec2(seed.x, 150), engine::Vec2(h.centreOf(slot(20)).x, row),
                         engine::Vec2(h.centreOf(slot(21)).x, row), engine::Vec2(h.centreOf(slot(22)).x, row),
                         engine::Vec2(h.centreOf(slot(23)).x, row), engine::Vec2(h.centreOf(slot(24)).x, row)}) {
    h.tick();
    h.move(p);
    EXPECT_EQ(layer->getSeedCursor()->getPosition(), p) << "the cursor follows the finger";
  }
  h.release({h.centreOf(slot(24)).x, row});
  for (int i : {20, 22, 23}) EXPECT_EQ(unitsIn(i), 1) << "slot " << i;
  EXPECT_EQ(unitsIn(21), 1) << "the slot that was taken keeps its unit";
  EXPECT_EQ(unitsIn(24), 0) << "the stock ran out";
  EXPECT_EQ(data->units.size(), 4u);
  EXPECT_EQ(data->getSeedNum(2), 0);
  EXPECT_EQ(seSounds(AudioManager::SE_05) - sounds, 3 + 1) << "three plantings and the pick";
}

TEST_F(FieldPlantingTest, ClosingThePanelAfterTheTutorialRunsTheBonusOffer) {
  for (int i = 0; i < 25; ++i) plant(i, UNIT_GROW_SEED);
  engine::Preferences::instance().setBoolForKey("bonus_chance", true);
  stock(1, 1);
  MainLayer* layer = enterField();
  openSeedPanel();
  ASSERT_TRUE(layer->getBonusChance());
  h.touch(h.centreOf(seedPanel()->getRootNode()->findByPath("Sprite_Win/Button_Close")));
  h.advance(0.5);
  EXPECT_FALSE(layer->getBonusChance()) << "the full field used the armed chance";
}

// A slot reaching 9 points down under the panel's window (as the bottom row once did on the 2:3
// design): touching the window there (beside a seed, or on one) plants nothing in the slot beneath.
class WindowOverSlotPlantingTest : public FieldPlantingTest {
 protected:
  WindowOverSlotPlantingTest() : FieldPlantingTest({640, 960}) {}
};

TEST_F(WindowOverSlotPlantingTest, TouchesOnTheWindowPlantNothingBeneathIt) {
  stock(1, 3);
  stock(2, 3);
  MainLayer* layer = enterField();
  openSeedPanel();
  moveUnderTheWindow(20, 9);
  const engine::Rect slotBox = slot(20)->getBoundingBox();
  const engine::Node* seedOne = seedPanel()->getList()->getObjects(0)->getChildByTag(1)->getChildByName("Sprite_Seed");
  const engine::Vec2 onSeed{h.centreOf(seedOne).x, slotBox.minY() + 2};
  const engine::Vec2 besideSeeds{h.centreOf(slot(20)).x, 172};
  for (engine::Vec2 p : {onSeed, besideSeeds}) {
    SCOPED_TRACE(::testing::Message() << "touch at " << p.x << ", " << p.y);
    ASSERT_TRUE(seedPanel()->isOnWindow(p));
    ASSERT_TRUE(slotBox.containsPoint(inSlotSpace(20, p)));
    h.touch(p);
    EXPECT_EQ(unitsIn(20), 0);
  }
  EXPECT_EQ(layer->getSelectedSeed(), 1) << "the touch on the seed chose it";
  h.touch(engine::Vec2(h.centreOf(slot(20)).x, slotBox.maxY() - 2));  // above the window
  EXPECT_EQ(unitsIn(20), 1);
}

}  // namespace
