// Harvest: the slot scan that every touch on the field runs, and what a harvest does. The coin
// flies to the coin display; the unit's picture flies off the top and falls back into the
// background; a kind never seen before opens the discovery panel.
//
// The save holds a harvest whole at every instant: the price and the book count are added to the
// game state with the unit's removal, and one write (coins, units and book together) ends the
// touch's scan, so a kill at any moment finds either the unit or what it earned. The flying coin
// only animates the coin display, which leaves its price out until it lands.
#include <algorithm>
#include <cstdio>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/easing.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "field/MainLayer.h"
#include "panels/DiscoveryLayer.h"
#include "resources/ResourcesManager.h"

namespace {

bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }

// Where the coin flies to: the coin display, top left. Its "+N" label rises from just below the
// header, right of the house button, into the coin count: it starts on the sky, not on the gold
// coin, and its rise ends inside the screen.
engine::Vec2 coinTarget(float H) { return {46, H - 50}; }
engine::Vec2 coinLabelStart(float H) { return {165, H - 135}; }
constexpr float kCoinLabelRise = 70;

// The coin's flight eases back before it goes, and then lands in the coin display without passing
// it (an ease back at both ends would carry it off the screen's left and top edges): the share of
// its way it first swings the other way.
float coinSwingBack() {
  static const float swing = [] {
    float least = 0;
    for (int i = 0; i <= 200; ++i) least = std::min(least, engine::easing::backIn(float(i) / 200));
    return -least;
  }();
  return swing;
}

// Where a coin of half-size `r` flying to `to` starts near `from`, so that its swing back keeps it
// whole on the screen (from the right-most slot it would swing off the right edge).
float coinStart(float from, float to, float r, float size) {
  const float swing = coinSwingBack();
  const float lowest = (r + swing * to) / (1 + swing), highest = (size - r + swing * to) / (1 + swing);
  return std::clamp(from, std::min(lowest, to), std::max(highest, to));
}

TumbitUnit* unitInSlot(int slotIndex) {
  for (const auto& unit : GameData::getInstance()->units)
    if (unit->getMadIndex() == slotIndex) return unit.get();
  return nullptr;
}

}  // namespace

// The slot scan: every slot whose box (reaching half a slot higher, over the unit's picture) holds
// the touch, in slot order. A grown or withered unit is harvested and the scan goes on; an empty
// slot plants while the seed panel is open.
void MainLayer::checkClickMad(engine::Touch* touch, bool) {
  // The touch is kept: a discovery ends it through the dispatcher while the scan still runs.
  engine::RefPtr<engine::Touch> held(touch);
  bool harvested = false;
  for (int i = 0; i < 25; ++i) {
    engine::Node* slot = slotNode(i);
    if (!slot || !slot->getParent()) continue;
    engine::Rect rect = slot->getBoundingBox();
    rect.size.height *= 1.5f;
    const engine::Vec2 p = slot->getParent()->convertToNodeSpace(touch->getLocation());
    if (!rect.containsPoint(p)) continue;

    if (TumbitUnit* unit = unitInSlot(i)) {
      if (seedPanelOpen || unit->getNowUnitGrow() <= UNIT_GROW_BUD) continue;
      harvest(unit, i, touch);
      harvested = true;
      continue;
    }
    if (!seedPanelOpen) continue;
    if (!plantInSlot(i, p)) return;  // only with the seed panel open, when nothing is harvested
  }
  // Every harvest of this scan in one write: coins, units and book counts together.
  if (harvested && tutorialComplete()) GameData::getInstance()->save_book_db();
}

// One harvest, in its seven steps.
void MainLayer::harvest(TumbitUnit* unit, int slotIndex, engine::Touch* touch) {
  GameData* data = GameData::getInstance();
  engine::RefPtr<TumbitUnit> held(unit);  // alive until the end, after it has left the units

  playHarvestVoice();
  data->addCoin(unit->getUnitPrice());
  launchCoin(unit->getUnitPrice(), touch->getLocation());

  const int kind = unit->getGrowType();
  if (data->isNew(kind) || data->getTutoStep() == 1)
    discover(unit, touch);
  else
    AudioManager::getInstance()->playSe(AudioManager::SE_06);

  flyUnitPicture(slotIndex, kind);
  data->addUnit(kind, 1);
  std::erase_if(data->units, [unit](const engine::RefPtr<TumbitUnit>& u) { return u.get() == unit; });

  if (tutorialComplete()) {
    bonusChance = true;
    engine::Preferences& prefs = engine::Preferences::instance();
    prefs.setBoolForKey("bonus_chance", true);
    prefs.flush();
  } else if (data->getTutoStep() == 8 && data->units.empty()) {
    onTutorialFieldHarvested();
  }
}

// A cat's voice for the theme: one of four in "csb2", one of eight in "csb3", none otherwise.
void MainLayer::playHarvestVoice() {
  const std::string dir = ResourcesManager::sharedManager()->getCsbFilePath();
  const double r = engine::uniformRandom();
  if (dir == "csb2")
    AudioManager::getInstance()->playJingle(static_cast<AudioManager::JingleType>(9 + static_cast<int>(4 * r)));
  else if (dir == "csb3")
    AudioManager::getInstance()->playJingle(static_cast<AudioManager::JingleType>(1 + static_cast<int>(8 * r)));
}

// The coin leaves the finger for the coin display, which counts its price from when it lands.
void MainLayer::launchCoin(int price, engine::Vec2 from) {
  engine::Sprite* coin = engine::Sprite::createWithSpriteFrameName(layoutPath("%s/common/money_icon_l.png"));
  if (!coin) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float H = visible.height;
  const engine::Vec2 to = coinTarget(H);
  const engine::Size size = coin->getContentSize();
  coin->setPosition(coinStart(from.x, to.x, size.width * 0.5f, visible.width),
                    coinStart(from.y, to.y, size.height * 0.5f, H));
  addChild(coin);
  coinsInFlight.push_back({engine::RefPtr<engine::Sprite>(coin), price});
  coin->runAction(engine::Sequence::create(
      engine::Spawn::create(engine::EaseBackIn::create(engine::MoveTo::create(1.5f, to)),
                            engine::ScaleTo::create(1.5f, 0.5f)),
      engine::CallFunc::create([this, coin, price] { landCoin(coin, price); })));
}

// The coin arrived: the coin display counts it from the next redraw, and a "+N" rises and fades.
void MainLayer::landCoin(engine::Sprite* coin, int price) {
  std::erase_if(coinsInFlight, [coin](const CoinInFlight& c) { return c.coin.get() == coin; });
  coin->removeFromParent();

  const float H = engine::Director::instance().getVisibleSize().height;
  char text[24];
  std::snprintf(text, sizeof text, "+%d", price);
  engine::Label* label =
      engine::Label::createWithTTF(text, ResourcesManager::sharedManager()->getThemeFontPath(), 24);
  label->setAlignment(engine::TextAlignment::Center);
  // White on a thick dark outline reads on the sky, the grass and the header alike.
  label->setTextColor({255, 255, 255, 255});
  label->enableOutline({90, 58, 46, 255}, 3);
  label->setPosition(coinLabelStart(H));
  addChild(label);
  label->runAction(engine::Sequence::create(
      engine::Spawn::create(engine::MoveBy::create(1.5f, {0, kCoinLabelRise}),
                            engine::ScaleBy::create(1.5f, 1.3f), engine::FadeOut::create(1.5f)),
      engine::RemoveSelf::create()));
}

// A kind never harvested before (or any harvest at tutorial step 1): the finger is let go, the
// discovery counted and announced.
void MainLayer::discover(TumbitUnit* unit, engine::Touch* touch) {
  GameData* data = GameData::getInstance();
  if (pointerSprite) pointerSprite->setVisible(false);
  AudioManager::getInstance()->playSe(AudioManager::SE_08);
  // Ending the touch stops the trace here: the field's listener lets the finger go.
  engine::Director::instance().getTouchDispatcher().dispatch(engine::TouchPhase::Ended, touch->getId(),
                                                            touch->getLocation());
  data->setGetTumbitNum(data->getGetTumbitNum() + 1);
  if (unit->getNowUnitGrow() > UNIT_GROW_FULL) unit->setKareDataFromPlist(99);

  DiscoveryLayer* panel = DiscoveryLayer::create();
  if (!panel) {
    // No announcement to wait for: its tutorial steps (its guide at step 1, its close at step 2)
    // are passed now, so the tutorial goes on.
    engine::log(engine::LogLevel::Warning, "field", "the discovery panel cannot be created");
    if (data->getTutoStep() == 1) data->setTutoStep(2);
    discoveryLayerClose();
    return;
  }
  panel->setDelegate(this);
  panel->setGrowType(unit->getGrowType());
  panel->setUnitName(unit->getUnitName());
  panel->setUnitExplain(unit->getUnitExplain());
  addChild(panel);
}

// The unit's picture jumps, swells and flies off the top of the screen, then falls back behind.
void MainLayer::flyUnitPicture(int slotIndex, int kind) {
  engine::Node* slot = slotNode(slotIndex);
  engine::Node* picture = slot ? slot->getChildByTag(slotIndex + 1) : nullptr;
  if (!picture) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const engine::Vec2 at = picture->getPosition();
  picture->stopAllActions();  // the pulse would fight the flight over the scale
  picture->runAction(engine::Sequence::create(
      engine::Spawn::create(engine::MoveBy::create(0.2f, {0, -10}), engine::ScaleTo::create(0.2f, 1.0f * 0.5f)),
      engine::ScaleTo::create(0.1f, 1.5f),
      engine::Spawn::create(engine::EaseExponentialIn::create(engine::ScaleBy::create(0.5f, 1.1f)),
                            engine::MoveTo::create(0.5f, {at.x, at.y + visible.height})),
      engine::CallFunc::create([this, picture, kind, visible] { dropUnitPicture(picture, kind, visible); })));
}

// The fall: a small upside-down picture of the kind drops into the background and is gone.
void MainLayer::dropUnitPicture(engine::Node* picture, int kind, engine::Size visible) {
  picture->removeFromParent();
  const float W = visible.width, H = visible.height;
  char frame[96];
  std::snprintf(frame, sizeof frame, "%s/obj/s/%02d.png", ResourcesManager::sharedManager()->getCsbFilePath().c_str(),
                kind);
  engine::Sprite* fall = engine::Sprite::createWithSpriteFrameName(frame);
  if (!fall) fall = engine::Sprite::createWithSpriteFrameName(layoutPath("%s/obj/s/99.png"));
  engine::Node* background = mainNode ? mainNode->getChildByName("Sprite_Bg0") : nullptr;
  if (!fall || !background) return;
  fall->setFlippedY(true);
  fall->setScale(0.4f);
  fall->setAnchorPoint({0.5f, 0});
  const float x = static_cast<float>(static_cast<int>(W * 0.5f + engine::uniformRandom() * (W - W * 0.5f)));
  fall->setPosition(x, H * 1.5f);
  background->addChild(fall);
  fall->runAction(engine::Sequence::create(engine::DelayTime::create(1.0f),
                                           engine::MoveTo::create(5.0f, {x, H * 0.5f}), engine::RemoveSelf::create()));
}

int MainLayer::getCoinsInFlight() const {
  int sum = 0;
  for (const CoinInFlight& c : coinsInFlight) sum += c.price;
  return sum;
}

// Leaving the field stops the coins' flights (their prices are in the game state and the save
// already), and runs the coin save that was still waiting, since no other screen saves coins on
// its own.
void MainLayer::stopCoinsInFlight() {
  GameData* data = GameData::getInstance();
  for (CoinInFlight& c : coinsInFlight) {
    c.coin->stopAllActions();
    c.coin->removeFromParent();
  }
  coinsInFlight.clear();
  if (!mainSavePending) return;
  mainSavePending = false;
  mainSaveTimer = 0;
  const bool withBook = bookSavePending;
  bookSavePending = false;
  if (!tutorialComplete()) return;
  if (withBook)
    data->save_book_db();
  else
    data->save_main_db();
}
