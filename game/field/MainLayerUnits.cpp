// Drawing the units in their slots, the coin display and the facility pictures.
#include <string>

#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/label.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"

// The coins without those still flying to the display. Also run every frame, so a purchase in a
// panel over the field shows in the header at once.
void MainLayer::showCoins() {
  auto* coinText = headerNode ? headerNode->find<engine::Label>("Sprite_Coin_Win/Text_Coin") : nullptr;
  if (!coinText) return;
  const std::string shown = std::to_string(GameData::getInstance()->getCoin() - getCoinsInFlight());
  if (coinText->getString() != shown) coinText->setString(shown);
}

void MainLayer::setupUnitImage(bool all) {
  GameData* data = GameData::getInstance();

  // 1. The units, in list order.
  for (const auto& unit : data->units) {
    if (!all && !unit->getGrowUp()) continue;
    unitSaveTimer = 0;
    unitSavePending = true;
    unit->setGrowUp(false);

    const int madIndex = unit->getMadIndex();
    engine::Node* slot = slotNode(madIndex);
    if (!slot) continue;
    slot->removeAllChildren();

    const std::string picture = unit->getGrowImage();
    const float from = unit->getGrowScaleFrom();
    const float to = unit->getGrowScaleTo();
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(picture);
    if (!sprite) continue;

    const engine::Size slotSize = slot->getContentSize();
    sprite->setTag(madIndex + 1);
    sprite->setAnchorPoint({0.5f, 0});
    sprite->setPosition(slotSize.width * 0.5f, slotSize.height * 0.5f);
    sprite->setScale(from);
    slot->addChild(sprite);

    // 1.5 s each way at light level 1, 0.6 s at level 10.
    const float d = 1.6f - static_cast<float>(data->getShineLevel()) * 0.1f;
    auto pulse = [&] {
      return engine::Sequence::create(engine::ScaleTo::create(d, to), engine::ScaleTo::create(d, to - 0.2f));
    };
    if (all) {
      sprite->runAction(engine::RepeatForever::create(pulse()));
      continue;
    }
    engine::Sequence* wobble = engine::Sequence::create(
        engine::Spawn::create(engine::SkewBy::create(1.0f, 5, 0), engine::ScaleTo::create(d, to)),
        engine::Spawn::create(engine::SkewBy::create(1.0f, -5, 0), engine::ScaleTo::create(d, to - 0.2f)));
    const int n = static_cast<int>(1 + engine::uniformRandom() * 100);
    sprite->runAction(engine::RepeatForever::create(n > 90 ? static_cast<engine::FiniteTimeAction*>(wobble)
                                                           : pulse()));
  }

  // 2. The coins.
  showCoins();

  // 3. The facility pictures, when a level changed.
  if (shineLevel != data->getShineLevel()) {
    shineLevel = data->getShineLevel();
    if (shineSprite) shineSprite->setSpriteFrame(layoutPath("%s/powerup/shine_%02d.png", shineLevel));
  }
  if (waterLevel != data->getWaterLevel()) {
    waterLevel = data->getWaterLevel();
    if (waterSprite) waterSprite->setSpriteFrame(layoutPath("%s/powerup/water_%02d.png", waterLevel));
  }
}
