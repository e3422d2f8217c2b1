// The field's tutorial hooks as far as they are built: the guide on entering at steps 0
// and 13, the guide at the end of the entrance wipe at step 5, and the steps of planting.
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "field/NaviLayer.h"
#include "resources/ResourcesManager.h"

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

// Closing a guide on the field acts on the step current at closing time. Built so far: the steps
// of the trip to the seed machine and of planting (3, 6, 7, 8). NOT BUILT YET: the first unit at
// step 1, the pointers of steps 9 and 12, step 14 -> 15 and the registration.
void MainLayer::naviLayerClose() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  switch (GameData::getInstance()->getTutoStep()) {
    case 3:  // towards the move button, without a new motion
      showPointer({visible.width * 0.5f + 260, 80}, false);
      break;
    case 6:  // towards the seed button
      showPointer({visible.width * 0.5f - 260, 80}, true);
      break;
    case 7:
      growTutorialUnits();
      break;
    case 8:  // towards the seed panel's close button
      showPointer({visible.width - 30, 160}, true);
      break;
    default:
      break;
  }
}

// --- planting in the tutorial ---------------------------------------------------------------------

void MainLayer::showPointer(engine::Vec2 p, bool bob) {
  if (!pointerSprite) return;
  pointerSprite->setPosition(p);
  pointerSprite->setVisible(true);
  if (bob)
    pointerSprite->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
}

// The hints below replace the pointer's bob: our moves set absolute positions, so a bob left
// running would fight the hint's path instead of adding to it.

// The first seed chosen at step 6: the pointer shows the drag from the panel over the bottom row.
void MainLayer::startSeedDragHint() {
  seedHintShown = true;
  if (!pointerSprite) return;
  pointerSprite->stopAllActions();
  const float y = engine::Director::instance().getVisibleSize().height * 0.5f - 200;
  pointerSprite->runAction(engine::RepeatForever::create(
      engine::Sequence::create(engine::MoveTo::create(1.0f, {100, y}), engine::MoveTo::create(2.0f, {500, y}))));
}

// The seed panel closed at step 8: the pointer traces the row of grown units.
void MainLayer::startTraceHint() {
  if (!pointerSprite) return;
  const float y = engine::Director::instance().getVisibleSize().height * 0.5f - 200;
  pointerSprite->stopAllActions();
  pointerSprite->setPosition(100, y);
  pointerSprite->setVisible(true);
  pointerSprite->runAction(engine::RepeatForever::create(
      engine::Sequence::create(engine::MoveTo::create(2.0f, {500, y}), engine::MoveTo::create(1.0f, {100, y}))));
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
