// The field's tutorial hooks: the guide on entering at steps 0 and 13, the guide at the end of the
// entrance wipe at step 5, the first harvest and its discovery (steps 1 to 3), the planting lesson
// (steps 6 to 8), the end of the second harvest (step 8), the pointers to the upgrade and house
// buttons (steps 9 and 12) and the end of the tutorial with the registration (step 14).
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "field/NaviLayer.h"
#include "resources/ResourcesManager.h"

namespace {
// The pointer at p: placed there, shown and bobbing. Whatever it ran before stops: each row that
// places the pointer anew starts one bob, so bobs never pile up into a drift.
void pointAt(engine::Sprite* pointer, engine::Vec2 p) {
  if (!pointer) return;
  pointer->stopAllActions();
  pointer->setPosition(p);
  pointer->setVisible(true);
  pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
}
}  // namespace

void MainLayer::showGuide(int textNumber) {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  guide->setDelegate(this);
  guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(textNumber));
  addChild(guide);
}

// Entering step 2: at step 0 the guide with texts 0 and step 1; at step 13 texts 13 and step 14.
void MainLayer::runTutorialOnEnter() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 0) {
    showGuide(0);
    data->setTutoStep(1);
  } else if (data->getTutoStep() == 13) {
    showGuide(13);
    data->setTutoStep(14);
  }
}

// After the entrance wipe: at step 5 the guide with texts 5 and step 6.
void MainLayer::onEntranceWipeEnd() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 5) {
    showGuide(5);
    data->setTutoStep(6);
  }
}

// Closing a guide acts on the step current at that moment.
void MainLayer::naviLayerClose() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;
  switch (GameData::getInstance()->getTutoStep()) {
    case 1:
      // The first unit, grown at once in slot 21, and the pointer over it.
      if (TumbitUnit* unit = TumbitUnit::create()) {
        unit->setMadIndex(20);
        unit->setBaseDataFromPlist(1);
        unit->choiceGrowType(0);
        unit->setNowUnitGrow(UNIT_GROW_FULL);
        GameData::getInstance()->units.emplace_back(unit);
        setupUnitImage(true);
      }
      pointAt(pointerSprite.get(), {100, H * 0.5f - 200});
      break;
    case 3:
      // The pointer shows the move button; it keeps the bob it already has.
      if (pointerSprite) {
        pointerSprite->setPosition(W * 0.5f + 260, 80);
        pointerSprite->setVisible(true);
      }
      break;
    case 6:
      // The pointer shows the seed button.
      pointAt(pointerSprite.get(), {W * 0.5f - 260, 80});
      break;
    case 7: growTutorialUnits(); break;
    case 8:
      // The pointer shows the seed panel's close button.
      pointAt(pointerSprite.get(), {W - 30, 160});
      break;
    case 9:
      // The pointer shows the upgrade button.
      pointAt(pointerSprite.get(), {W * 0.5f - 130, 80});
      break;
    case 12:
      // The pointer shows the house button.
      pointAt(pointerSprite.get(), {70, H - 170});
      break;
    case 14:
      // The tutorial is complete; the registration writes it to the save file when it succeeds.
      GameData::getInstance()->setTutoStep(15);
      requestRegist();
      break;
    default: break;
  }
}

// The discovery panel closed: at step 2 the guide sends the player to the seed machine.
void MainLayer::discoveryLayerClose() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != 2) return;
  showGuide(2);
  data->setTutoStep(3);
}

// The last unit of the tutorial's second harvest is gone: the guide about coins, step 9.
void MainLayer::onTutorialFieldHarvested() {
  showGuide(8);
  GameData::getInstance()->setTutoStep(9);
  if (pointerSprite) {
    pointerSprite->stopAllActions();
    pointerSprite->setVisible(false);
  }
}

// --- the planting lesson ------------------------------------------------------------------------

// The hints below replace the pointer's bob: our moves set absolute positions, so a bob left
// running would fight the hint's path instead of adding to it.

// The first seed chosen at step 6: the pointer shows the drag from the panel over the bottom row.
void MainLayer::startSeedDragHint() {
  seedHintShown = true;
  if (!pointerSprite) return;
  pointerSprite->stopAllActions();
  const float y = engine::Director::instance().getVisibleSize().height * 0.5f - 200;
  pointerSprite->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveTo::create(1.0f, {100, y}), engine::MoveTo::create(2.0f, {500, y}))));
}

// After every planting touch at step 6: the fifth unit ends the planting lesson.
void MainLayer::checkTutorialPlantingDone() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != 6 || data->units.size() != 5) return;
  showGuide(6);
  if (pointerSprite) {
    pointerSprite->stopAllActions();
    pointerSprite->setVisible(false);
  }
  data->setTutoStep(7);
}

// Closing the guide of step 7: the planted units are grown at once, and the next guide explains
// the harvest.
void MainLayer::growTutorialUnits() {
  GameData* data = GameData::getInstance();
  for (const auto& unit : data->units) {
    unit->setNowUnitGrow(UNIT_GROW_FULL);
    unit->setGrowUp(true);
  }
  setupUnitImage(false);
  showGuide(7);
  data->setTutoStep(8);
}

// The seed panel closed at step 8: the pointer traces the row of grown units.
void MainLayer::startTraceHint() {
  if (!pointerSprite) return;
  const float y = engine::Director::instance().getVisibleSize().height * 0.5f - 200;
  pointerSprite->stopAllActions();
  pointerSprite->setPosition(100, y);
  pointerSprite->setVisible(true);
  pointerSprite->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveTo::create(2.0f, {500, y}), engine::MoveTo::create(1.0f, {100, y}))));
}
