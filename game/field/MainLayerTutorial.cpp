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
#include "panels/SeedLayer.h"
#include "resources/ResourcesManager.h"
#include "widgets/TutorialPointer.h"

namespace {

// The named points, in the target's own space at its scale (tutorialPointOn), on every shape.
// The first cat's body: a third of the way up its picture, which stands on the slot's centre.
constexpr float kBodyHeight = 0.3f;
// The planting and harvest hints run along the bottom row, from slot 21 to slot 25; they end on
// slot 25's left part, so the hand reaching right from the tip stays on the screen.
constexpr int kHintFirstSlot = 20, kHintLastSlot = 24;
constexpr float kHintEndInLastSlot = -40;
// A grown unit's top above its slot's top edge, at the slot's scale 1.
constexpr float kUnitHeadroom = 82;

// The body of the cat standing on `slot` (`madIndex` + 1 is its picture's tag), `dx` to the side
// in the slot's space; the slot's centre when no picture stands there yet.
engine::Vec2 bodyOn(const engine::Node* slot, int slotIndex, float dx, engine::Vec2 fallback) {
  if (!slot) return fallback;
  const engine::Node* picture = slot->getChildByTag(slotIndex + 1);
  const engine::Vec2 feet = tutorialPointOn(slot, {dx, 0}, fallback);
  if (!picture) return feet;
  const engine::Rect box = picture->getWorldBoundingBox();
  return {feet.x, box.minY() + box.size.height * kBodyHeight};
}

// The pointer at p: placed there, shown and bobbing. Whatever it ran before stops: each row that
// places the pointer anew starts one bob, so bobs never pile up into a drift.
void pointAt(engine::Sprite* pointer, engine::Vec2 p) {
  if (!pointer) return;
  pointer->stopAllActions();
  placeFingertip(pointer, p);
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
  // Texts 6 and 7 talk about the units just planted on the bottom row: they stay in view.
  if (textNumber == 6 || textNumber == 7) guide->setPageAreas({bottomRowArea()});
  addChild(guide);
}

// The bottom row's slots with the grown units standing on them.
engine::Rect MainLayer::bottomRowArea() const {
  engine::Rect area;
  for (int slot = kHintFirstSlot; slot <= kHintLastSlot; ++slot) {
    engine::Node* node = slotNode(slot);
    if (!node) continue;
    engine::Rect box = node->getWorldBoundingBox();
    box.size.height += kUnitHeadroom * node->getScale();
    area = area.size.width > 0 ? area.unionWith(box) : box;
  }
  return area;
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

engine::Vec2 MainLayer::tutorialPoint(TutorialTarget target) const {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;
  auto footerButton = [this](const char* name) {
    return footerNode ? footerNode->getChildByName(name) : nullptr;
  };
  switch (target) {
    case TutorialTarget::FirstUnit:
      return bodyOn(slotNode(kHintFirstSlot), kHintFirstSlot, 0, {100, H * 0.5f - 200});
    case TutorialTarget::TraceEnd:
      return bodyOn(slotNode(kHintLastSlot), kHintLastSlot, kHintEndInLastSlot, {500, H * 0.5f - 200});
    case TutorialTarget::DragStart:
      return tutorialPointOn(slotNode(kHintFirstSlot), {0, 0}, {100, H * 0.5f - 200});
    case TutorialTarget::DragEnd:
      return tutorialPointOn(slotNode(kHintLastSlot), {kHintEndInLastSlot, 0}, {500, H * 0.5f - 200});
    case TutorialTarget::MoveButton:
      return tutorialPointAtCentre(footerButton("Button_Move"), {W * 0.5f + 260, 80});
    case TutorialTarget::SeedButton:
      return tutorialPointAtCentre(footerButton("Button_Seed"), {W * 0.5f - 260, 80});
    case TutorialTarget::PowerupButton:
      return tutorialPointAtCentre(footerButton("Button_Powerup"), {W * 0.5f - 130, 80});
    case TutorialTarget::SeedPanelClose: {
      engine::Node* close = nullptr;
      for (const auto& child : getChildren())
        if (auto* panel = dynamic_cast<SeedLayer*>(child.get()); panel && panel->getRootNode())
          close = panel->getRootNode()->findByPath("Sprite_Win/Button_Close");
      return tutorialPointAtCentre(close, {W - 30, 160});
    }
    case TutorialTarget::HouseButton:
      return tutorialPointAtCentre(getChildByTag(kHouseButtonTag), {70, H - 170});
  }
  return {};
}

// Closing a guide acts on the step current at that moment.
void MainLayer::naviLayerClose() {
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
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::FirstUnit));
      break;
    case 3:
      // The pointer shows the move button, bobbing from there: a bob carried over from the first
      // cat would start the tip off the button by as far as it had risen.
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::MoveButton));
      break;
    case 6:
      // The pointer shows the seed button.
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::SeedButton));
      break;
    case 7: growTutorialUnits(); break;
    case 8:
      // The pointer shows the seed panel's close button.
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::SeedPanelClose));
      break;
    case 9:
      // The pointer shows the upgrade button.
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::PowerupButton));
      break;
    case 12:
      // The pointer shows the house button.
      pointAt(pointerSprite.get(), tutorialPoint(TutorialTarget::HouseButton));
      break;
    case 14:
      // The tutorial is complete; the registration writes it to the save file when it succeeds.
      GameData::getInstance()->setTutoStep(15);
      requestRegist();
      showNextStepHint();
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
  const engine::Vec2 start = tutorialPoint(TutorialTarget::DragStart),
                     end = tutorialPoint(TutorialTarget::DragEnd);
  // The hand pointing up for the whole drag (it came from the seed button pointing down): both ends
  // leave it on the screen that way.
  placeFingertip(pointerSprite.get(), start);
  pointerSprite->runAction(engine::RepeatForever::create(
      engine::Sequence::create(engine::MoveTo::create(1.0f, start), engine::MoveTo::create(2.0f, end))));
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
  const engine::Vec2 start = tutorialPoint(TutorialTarget::FirstUnit);
  pointerSprite->stopAllActions();
  placeFingertip(pointerSprite.get(), start);
  pointerSprite->setVisible(true);
  pointerSprite->runAction(engine::RepeatForever::create(
      engine::Sequence::create(engine::MoveTo::create(2.0f, tutorialPoint(TutorialTarget::TraceEnd)),
                               engine::MoveTo::create(1.0f, start))));
}
