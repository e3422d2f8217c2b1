// Planting: the slot scan reached an empty slot while the seed panel is open. After the
// tutorial a seed of the chosen kind from the stock becomes a unit shaped by the light and water
// rules; during it only the tutorial's rule plants. Also the seed panel's two reports.
#include <algorithm>
#include <cstdio>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "panels/SeedLayer.h"
#include "platform/LocalNotification.h"

namespace {

constexpr std::size_t kSlotCount = 25;
constexpr int kAllGrownNotification = 1;
constexpr const char* kAllGrownText = "すべての種が育ったよ♪";
// A field that grows in a minute or less needs no reminder.
constexpr int kShortestReminder = 60;
constexpr int kTutorialPlantingStep = 6;
constexpr int kFirstTutorialSlot = 20, kLastTutorialSlot = 24;

bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }

SeedLayer* openSeedLayer(const MainLayer& field) {
  for (const auto& child : field.getChildren())
    if (auto* panel = dynamic_cast<SeedLayer*>(child.get())) return panel;
  return nullptr;
}

}  // namespace

// The nine steps of planting; steps that go on with the next slot return true.
bool MainLayer::plantInSlot(int slotIndex, engine::Vec2 p) {
  engine::Node* slot = slotNode(slotIndex);
  // 1. Only the slot's own box plants; above it (the scan's taller box) the scan ends.
  if (!slot || !slot->getBoundingBox().containsPoint(p)) return false;
  // A finger on the seed panel's window is choosing or paging seeds, not planting beneath it.
  if (SeedLayer* panel = openSeedLayer(*this);
      panel && slot->getParent() && panel->isOnWindow(slot->getParent()->convertToWorldSpace(p)))
    return false;
  // 2. The tutorial's own rule.
  GameData* data = GameData::getInstance();
  if (!tutorialComplete()) {
    plantByTutorialRule(slotIndex);
    return true;
  }
  // 3. No stock, or a full field.
  if (data->getSeedNum(selectedSeed) <= 0 || data->units.size() >= kSlotCount) return true;
  // 4., 5. Sound and the seed's drop.
  AudioManager::getInstance()->playSe(AudioManager::SE_05);
  dropSeedPicture(slot, false);
  // 6. The unit, shaped by the light and water rules; drawn at the next redraw.
  TumbitUnit* unit = TumbitUnit::create();
  if (!unit) return true;
  unit->setMadIndex(slotIndex);
  unit->setBaseDataFromPlist(selectedSeed);
  unit->choiceGrowType(choiceGrowTypeByLight());
  unit->minusGrowStep(growMinusByWater());
  data->units.emplace_back(unit);
  // 7. The stock.
  data->addSeedNum(selectedSeed, -1);
  if (data->getSeedNum(selectedSeed) <= 0 && seedCursor) seedCursor->setVisible(false);
  // 8. A full field gets its reminder.
  if (data->units.size() == kSlotCount) scheduleAllGrownNotification();
  // 9. One drag plants into every empty slot it crosses.
  return true;
}

// Only the bottom row at step 6, free of stock and of the light and water rules; the unit is drawn
// at once. Every planting touch at step 6 then checks for the fifth unit.
void MainLayer::plantByTutorialRule(int slotIndex) {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != kTutorialPlantingStep) return;
  if (slotIndex >= kFirstTutorialSlot && slotIndex <= kLastTutorialSlot && data->units.size() < kSlotCount) {
    if (TumbitUnit* unit = TumbitUnit::create()) {
      unit->setMadIndex(slotIndex);
      unit->setBaseDataFromPlist(selectedSeed);
      unit->choiceGrowType(selectedSeed - 1);
      data->units.emplace_back(unit);
      setupUnitImage(false);
      AudioManager::getInstance()->playSe(AudioManager::SE_05);
      if (engine::Node* slot = slotNode(slotIndex)) dropSeedPicture(slot, true);
    }
  }
  checkTutorialPlantingDone();
}

// The seed picture rises a little above the slot, then shrinks into it.
void MainLayer::dropSeedPicture(engine::Node* slot, bool tutorial) {
  engine::Sprite* seed = engine::Sprite::create(layoutPath("%s/seed/seed_%02d.png", selectedSeed));
  if (!seed || !slot->getParent()) return;
  const engine::Vec2 at = slot->getParent()->convertToWorldSpace(slot->getPosition());
  const engine::Vec2 above = at + engine::Vec2(0, 30);
  seed->setPosition(at);
  seed->setScale(0.8f);
  seed->setOpacity(127);
  addChild(seed);
  if (tutorial) {
    seed->runAction(engine::Sequence::create(
        engine::MoveTo::create(0.1f, above),
        engine::EaseBackIn::create(
            engine::Spawn::create(engine::ScaleTo::create(0.3f, 0.1f), engine::MoveTo::create(0.3f, at))),
        engine::RemoveSelf::create()));
  } else {
    seed->runAction(engine::Sequence::create(
        engine::EaseIn::create(engine::MoveTo::create(0.2f, above), 2.0f),
        engine::Spawn::create(engine::ScaleTo::create(0.6f, 0.1f),
                              engine::EaseIn::create(engine::MoveTo::create(0.6f, at), 2.0f)),
        engine::RemoveSelf::create()));
  }
}

// The 25th unit: a reminder when the slowest unit is grown, if that is more than a minute away.
void MainLayer::scheduleAllGrownNotification() {
  int slowest = 0;
  for (const auto& unit : GameData::getInstance()->units) {
    const GrowStepData steps = unit->getGrowStepData();
    slowest = std::max(slowest, steps.stepLength[0] + steps.stepLength[1] + steps.stepLength[2]);
  }
  if (headerMenu.getLocalPush() && slowest > kShortestReminder)
    brask::plugin::LocalNotification::show(kAllGrownText, slowest, kAllGrownNotification);
}

// --- the seed panel's reports -------------------------------------------------------------------

void MainLayer::seedLayerSelect(int seedKind) {
  selectedSeed = seedKind;
  if (seedCursor)
    if (engine::SpriteFrame* frame =
            engine::resolvePicture(layoutPath("%s/seed/seed_%02d.png", seedKind), engine::PictureSource::File))
      seedCursor->setSpriteFrame(frame);
  if (GameData::getInstance()->getTutoStep() == kTutorialPlantingStep && !seedHintShown) startSeedDragHint();
}

void MainLayer::seedLayerClose() {
  seedPanelOpen = false;
  buttonsEnabled = true;
  if (seedCursor) seedCursor->setVisible(false);
  setFooterTouchEnabled(true);
  if (!tutorialComplete()) {
    if (GameData::getInstance()->getTutoStep() == 8) startTraceHint();
    return;
  }
  runBonusOffer();
}

// The seed under the finger shows while a touch could plant it: during the tutorial always (its
// planting uses no seeds), afterwards while the chosen seed is in stock.
bool MainLayer::hasSeedToPlant() const {
  GameData* data = GameData::getInstance();
  return data->getTutoStep() <= 14 || data->getSeedNum(selectedSeed) > 0;
}
