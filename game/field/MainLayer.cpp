// Building the field, entering and leaving it, and its touch listener
#include "field/MainLayer.h"
#include "widgets/WipeAction.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/audio.h"
#include "engine/button.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/preferences.h"
#include "engine/sprite.h"
#include "platform/AdfurikunSupport.h"
#include "resources/ResourcesManager.h"

namespace {
// Seeds the field's random numbers with the current time. A source installed by a test or a
// scripted run (anything but the engine's default generator) is left alone, so replays stay exact.
void seedRandomWithTime() {
  if (dynamic_cast<engine::SystemRandom*>(&engine::randomSource()) == nullptr) return;
  engine::setRandomSource(
      std::make_shared<engine::SystemRandom>(static_cast<std::uint64_t>(engine::wallClock().now())));
}
}  // namespace

MainLayer* MainLayer::create() { return engine::create<MainLayer>(); }

MainLayer::MainLayer()
    : headerMenu({.screen = this,
                  .buttonsEnabled = &buttonsEnabled,
                  .settingDelegate = this,
                  .menuHeld = [this] { return seedPanelOpen; }}) {
  bonusChance = engine::Preferences::instance().getBoolForKey("bonus_chance", true);
  welcomeBackReport.field = this;
}

bool MainLayer::init() {
  if (!engine::Layer::init()) return false;
  buildScreen();
  return mainNode && headerNode && footerNode;
}

std::string MainLayer::layoutPath(const char* pattern) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str());
  return buf;
}

std::string MainLayer::layoutPath(const char* pattern, int number) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return buf;
}

engine::Node* MainLayer::slotNode(int slotIndex) const {
  if (!mainNode) return nullptr;
  char path[48];
  std::snprintf(path, sizeof path, "Sprite_Bg/Sprite_Mad_%d", slotIndex + 1);
  return mainNode->findByPath(path);
}

namespace {

// On screens up to the design's 2:3 (3:4 gives 854 points) the layout's percent rows close up until
// each row of cats hides the slots above it, and the bottom row reaches under the open seed panel's
// window. There the five rows fill the band between the open seed panel and the house button
// instead: the bottom row just above the panel's window (180 points), so its slots and what grows
// on them stay in view while the player plants, and the slots (with the units on them) shrink as
// the band narrows, to 0.8 at 3:4 (0.98 on the 2:3 design), so a unit covers no more of the slot
// above it than at 3:4.
constexpr float kHouseButtonBottom = 210;  // below the visible top: header 110, button 100
constexpr float kUnitHeadroom = 122;       // a grown unit's top above its slot's centre, at full pulse
constexpr float kSeedPanelTop = 180;
constexpr float kSlotHalfHeight = 40;
constexpr float kClearOfPanel = 2;

void fitSlotsToShortScreen(engine::Node* mainNode, float H) {
  const float design = 960, shortest = 854, scaleAtShortest = 0.8f;
  if (H > design) return;
  // The band the rows' centres span at scale s is H - kHouseButtonBottom - kSeedPanelTop -
  // kClearOfPanel - (kUnitHeadroom + kSlotHalfHeight) s; the rows keep the 3:4 step per scale.
  const float fixed = kHouseButtonBottom + kSeedPanelTop + kClearOfPanel,
              perScale = kUnitHeadroom + kSlotHalfHeight;
  const float stepPerScale = ((shortest - fixed) / scaleAtShortest - perScale) / 4;
  const float scale = std::min(1.0f, (H - fixed) / (4 * stepPerScale + perScale));
  const float bottomRowCentre = kSeedPanelTop + kClearOfPanel + kSlotHalfHeight * scale;
  const float topRowCentre = H - kHouseButtonBottom - kUnitHeadroom * scale;
  const float rowStep = (topRowCentre - bottomRowCentre) / 4;
  for (int slot = 0; slot < 25; ++slot) {
    char path[40];
    std::snprintf(path, sizeof path, "Sprite_Bg/Sprite_Mad_%d", slot + 1);
    engine::Node* node = mainNode->findByPath(path);
    if (!node) continue;
    const int rowFromBottom = 4 - slot / 5;
    node->setPosition(node->getPosition().x, bottomRowCentre + rowStep * float(rowFromBottom));
    node->setScale(scale);
  }
}

}  // namespace

// Building the screen, in ten steps.
void MainLayer::buildScreen() {
  GameData* data = GameData::getInstance();
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;

  // 1. The three layouts; the field layout takes the visible size and is laid out again.
  mainNode = engine::LayoutReader::createNode(layoutPath("%s/main/MainLayer.csb"));
  headerNode = engine::LayoutReader::createNode(layoutPath("%s/main/HeaderNode.csb"));
  footerNode = engine::LayoutReader::createNode(layoutPath("%s/main/FooterNode.csb"));
  if (!mainNode || !headerNode || !footerNode) return;
  headerNode->setPosition(W * 0.5f, H);
  footerNode->setPosition(W * 0.5f, 0);
  mainNode->setContentSize(visible);
  engine::Layout::apply(mainNode.get());
  fitSlotsToShortScreen(mainNode.get(), H);
  addChild(mainNode.get());

  // 2. The seed cursor.
  seedCursor = engine::Sprite::create(layoutPath("%s/seed/seed_01.png"));
  if (seedCursor) {
    addChild(seedCursor.get());
    seedCursor->setVisible(false);
  }

  // 3. The field's copies of the facility levels.
  shineLevel = data->getShineLevel();
  waterLevel = data->getWaterLevel();

  // 4. The facility sprites.
  shineSprite = engine::Sprite::create(layoutPath("%s/powerup/shine_%02d.png", shineLevel));
  if (shineSprite) {
    shineSprite->setAnchorPoint({0.5f, 0});
    shinePos = engine::Vec2(0, H * 1.5f);
    shineSprite->setPosition(shinePos);
    shineSprite->setScale(shineScale);
  }
  waterSprite = engine::Sprite::create(layoutPath("%s/powerup/water_%02d.png", waterLevel));
  if (waterSprite) {
    waterSprite->setAnchorPoint({0.5f, 1});
    waterSprite->setScale(waterScale);
  }

  // 5. Random numbers seeded with the time; the water's first target.
  seedRandomWithTime();
  waterPos = engine::Vec2(static_cast<float>(engine::uniformRandom()) * W, 180);

  // 6. Header, footer and the movers in their nodes.
  addChild(headerNode.get());
  addChild(footerNode.get());
  if (engine::Node* node = mainNode->findByPath("Sprite_Bg/Node_Shine"); node && shineSprite)
    node->addChild(shineSprite.get());
  if (engine::Node* node = mainNode->findByPath("Sprite_Bg/Node_Water"); node && waterSprite)
    node->addChild(waterSprite.get());

  // 7. The tutorial pointer.
  pointerSprite = engine::Sprite::create(layoutPath("%s/common/finger_cursol.png"));
  if (pointerSprite) {
    addChild(pointerSprite.get());
    pointerSprite->setGlobalZOrder(999);
    pointerSprite->setAnchorPoint({0, 1});
    pointerSprite->setVisible(false);
  }

  // 8. The house button (its click comes with planting and the footer).
  if (engine::Button* house = engine::Button::create(layoutPath("%s/main/house_btn.png"))) {
    house->setTag(kHouseButtonTag);
    house->setName(kHouseButtonName);
    house->setAnchorPoint({0, 1});
    house->setPosition(10, H - 110);
    house->addClickEventListener([this](engine::Button*) { onHouseButton(); });
    addChild(house);
  }

  // 9. No entrance wipe the first time the field is built after launch.
  if (data->getShowFirstTime()) {
    data->setShowFirstTime(false);
  } else {
    wipeSprite = engine::Sprite::create(layoutPath("%s/common/wipe07.png"));
    if (wipeSprite) {
      wipeSprite->setPosition(W * 0.5f, H * 0.5f);
      addChild(wipeSprite.get());
    }
  }

  // 10. The field's music.
  AudioManager::getInstance()->playBgm(AudioManager::BGM_MAIN, true);
}

// Entering, in eight steps.
void MainLayer::onEnter() {
  engine::Layer::onEnter();
  entryFinished = false;
  runTutorialOnEnter();
  registerTouchListener();
  wireHeaderButtons();
  wireFooterButtons();
  setupUnitImage(true);
  showWelcomeBack();
  schedule([this](float dt) { update(dt); }, 0.5f, kUpdateKey);
  schedule([this](float) { showCoins(); }, 0, kCoinsKey);
  runAction(engine::Sequence::create(engine::DelayTime::create(3.0f),
                                     engine::CallFunc::create([this] { startMovers(); })));
  runEntranceWipe();
}

void MainLayer::onEnterTransitionDidFinish() {
  engine::Layer::onEnterTransitionDidFinish();
  if (entryFinished || engine::Director::instance().isInTransition()) return;
  entryFinished = true;
  if (GameData::getInstance()->getTutoStep() <= 14) return;
  // What happened while away comes first; the interstitial follows when it is put away.
  if (welcomeBack)
    interstitialWaiting = true;
  else
    showInterstitial();
}

void MainLayer::showInterstitial() { brask::plugin::AdfurikunSupport::showIntersAdView(); }

void MainLayer::onExit() {
  stopCoinsInFlight();
  unschedule(kUpdateKey);
  unschedule(kCoinsKey);
  if (touchListener) engine::Director::instance().getTouchDispatcher().removeListener(touchListener.get());
  engine::audioEngine().stopAll();
  engine::Layer::onExit();
}

void MainLayer::registerTouchListener() {
  auto& dispatcher = engine::Director::instance().getTouchDispatcher();
  if (touchListener) dispatcher.removeListener(touchListener.get());
  touchListener = engine::TouchListener::create();
  touchListener->setSwallowTouches(true);
  touchListener->onTouchBegan = [this](engine::Touch* touch) {
    if (headerMenu.isMenuOpen()) headerMenu.hideMenuWindow();
    checkClickMad(touch, true);
    checkLightUnit(touch);
    checkWaterUnit(touch);
    if (seedPanelOpen && seedCursor) {
      seedCursor->setPosition(touch->getLocation());
      seedCursor->setVisible(hasSeedToPlant());
    }
    return true;
  };
  touchListener->onTouchMoved = [this](engine::Touch* touch) {
    checkClickMad(touch, true);
    checkLightUnit(touch);
    checkWaterUnit(touch);
    if (seedPanelOpen && seedCursor) seedCursor->setPosition(touch->getLocation());
  };
  // The seed under the finger goes with the finger; the panel's hand-over ends the touch and
  // begins it again, which shows it again.
  touchListener->onTouchEnded = [this](engine::Touch*) {
    if (seedPanelOpen && seedCursor) seedCursor->setVisible(false);
  };
  touchListener->onTouchCancelled = touchListener->onTouchEnded;
  dispatcher.addListenerWithSceneGraphPriority(touchListener.get(), this);
}

// Entering step 8: seven delays of wipeFrameDelay; after each of the first six the wipe shows the
// next picture (wipe06 … wipe01); after the seventh it is removed and the tutorial may go on.
void MainLayer::runEntranceWipe() {
  if (!wipeSprite) return;
  runAction(createWipeAction(WipeDirection::Opening, wipeSprite, wipeFrameDelay, [this] {
    if (wipeSprite) {
      wipeSprite->removeFromParent();
      wipeSprite.reset();
    }
    onEntranceWipeEnd();
  }));
}
