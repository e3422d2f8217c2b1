// The tap on the machine: damage states, the flash and hit effect, the break, the pulse and shake
#include <cmath>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "machine/TapLayer.h"

int TapLayer::damageStage(int tapCount, int breakAbove) {
  const int q = breakAbove / 4;
  if (tapCount > 3 * q) return 4;
  if (tapCount > 2 * q) return 3;
  if (tapCount > q) return 2;
  return 1;
}

void TapLayer::setupUnitImage() {
  if (engine::Sprite* unit = getUnitSprite())
    unit->setTexture(machinePicture(damageStage(GameData::getInstance()->getAlterUnitTap(), tapsToBreak)));
}

// A tap, in ten steps. Always claims the touch.
bool TapLayer::onTap(engine::Touch* touch) {
  // 1. A tap anywhere closes the menu, and still counts.
  if (headerMenu.isMenuOpen()) headerMenu.hideMenuWindow();
  // 2. Only a machine that is in one piece takes taps.
  GameData* data = GameData::getInstance();
  const int state = data->getAlterUnitStep();
  if (state == kNotReady || state > kThirdDamage) return true;
  // 3. - 5. Sound, flash and hit effect.
  AudioManager::getInstance()->playSe(AudioManager::SE_10);
  const int before = data->getAlterUnitTap();
  flashMachine(before);
  showHitEffect(touch->getLocation());
  // 6. - 7. Count the tap; the tap that finds more than tapsToBreak taps breaks the machine.
  data->setAlterUnitTap(before + 1);
  const int q = tapsToBreak / 4;
  if (before > tapsToBreak)
    breakMachine();
  else if (before > 3 * q)
    data->setAlterUnitStep(kThirdDamage);
  else if (before > 2 * q)
    data->setAlterUnitStep(kSecondDamage);
  else if (before > q)
    data->setAlterUnitStep(kFirstDamage);
  // 8. - 10. Picture for the new count, pulse and shake.
  setupUnitImage();
  pulseAndShake();
  return true;
}

// A bright copy of the machine over itself, drawn additively until the hit effect takes it away.
void TapLayer::flashMachine(int countBefore) {
  engine::Sprite* unit = getUnitSprite();
  if (!unit) return;
  if (!unit->getChildByTag(kFlashTag)) {
    const int stage = countBefore > tapsToBreak ? 1 : damageStage(countBefore, tapsToBreak);
    if (engine::Sprite* flash = engine::Sprite::create(machinePicture(stage))) {
      flash->setTag(kFlashTag);
      const engine::Size size = unit->getContentSize();
      flash->setPosition(size.width * 0.5f, size.height * 0.5f);
      flash->setBlendMode(engine::BlendMode::Additive);
      unit->addChild(flash);
    }
  }
  unit->setCascadeOpacityEnabled(true);
  unit->setCascadeColorEnabled(true);
  unit->setColor({255, 255, 255});
}

// A starburst near the touch, pulled towards the machine; its second picture ends the flash.
void TapLayer::showHitEffect(engine::Vec2 t) {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;
  const auto jitter = [] { return std::trunc(engine::uniformRandom() * 101 - 50); };
  const float r1 = static_cast<float>(jitter());
  const float r2 = static_cast<float>(jitter());
  engine::Sprite* effect = engine::Sprite::create(layoutPath("%s/clash/ef01.png"));
  if (!effect) return;
  effect->setOpacity(0);
  effect->setPosition(t.x / 3 + W / 3 + r1, t.y / 3 + H / 3 + H / 10 + r2);
  addChild(effect);
  const std::string second = layoutPath("%s/clash/ef02.png");
  const std::string third = layoutPath("%s/clash/ef03.png");
  effect->runAction(engine::Sequence::create(
      engine::FadeIn::create(0.15f), engine::CallFunc::create([this, effect, second] {
        effect->setTexture(second);
        if (engine::Sprite* unit = getUnitSprite()) unit->removeChildByTag(kFlashTag);
      }),
      engine::DelayTime::create(0.03f), engine::CallFunc::create([effect, third] { effect->setTexture(third); }),
      engine::FadeOut::create(0.15f), engine::RemoveSelf::create()));
}

// The break: the seed kind and count are drawn, shown in the seed display, and the machine opens.
// The seeds enter the stock and the save here, at the break; the flight that follows only shows
// them going there, so a kill during it loses nothing.
void TapLayer::breakMachine() {
  GameData* data = GameData::getInstance();
  pendingSeedId = getSeedIdFromPlist();
  pendingSeedCount = static_cast<int>(5 + engine::uniformRandom() * 5);
  data->addSeedNum(pendingSeedId, pendingSeedCount);
  if (data->getTutoStep() > 14) data->save_seed_db();
  if (auto* display = dynamic_cast<engine::Sprite*>(seedDisplay())) {
    display->setTexture(layoutPath("%s/seed/seed_%02d.png", pendingSeedId));
    if (auto* num = display->find<engine::Text>("Text_Num"))
      num->setString("x" + std::to_string(pendingSeedCount));
  }
  AudioManager::getInstance()->playSe(AudioManager::SE_09);
  data->setAlterUnitStep(kBroken);
  data->setAlterUnitTap(0);
  if (timeline) timeline->play("animation1", false);
}

void TapLayer::pulseAndShake() {
  if (engine::Node* bg = rootNode->getChildByName("Sprite_Bg"))
    bg->runAction(engine::Sequence::create(engine::ScaleTo::create(0.05f, 1.01f), engine::ScaleTo::create(0.05f, 1.0f)));
  engine::Sprite* unit = getUnitSprite();
  if (!unit) return;
  unit->stopAllActions();
  const float dx = static_cast<float>(engine::uniformRandom() * 60 - 30);
  unit->runAction(engine::Sequence::create(engine::MoveTo::create(0.05f, {unitHome.x + dx, unitHome.y}),
                                           engine::MoveTo::create(0.05f, unitHome)));
}
