// The field's tutorial hooks as far as they are built: the guide on entering at steps 0
// and 13, the guide at the end of the entrance wipe at step 5, the first harvest and its discovery
// (steps 1 to 3) and the end of the second harvest (step 8).
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "field/NaviLayer.h"
#include "resources/ResourcesManager.h"

namespace {
// The pointer at p: placed there, shown and bobbing; motions it already runs keep running.
void pointAt(engine::Sprite* pointer, engine::Vec2 p) {
  if (!pointer) return;
  pointer->setPosition(p);
  pointer->setVisible(true);
  pointer->runAction(engine::RepeatForever::create(
      engine::Sequence::create(engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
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

// Closing a guide acts on the step current at that moment. NOT BUILT YET: the steps of planting
// (6 to 8), of the upgrade and house (9 to 12) and the registration (14); closing those guides
// does nothing on the field so far.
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
    default:
      break;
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
