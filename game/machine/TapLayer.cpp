// Building the machine screen, the opening wipe, entering and leaving it, its per-frame update
#include "machine/TapLayer.h"
#include "widgets/WipeAction.h"

#include <cstdio>

#include "app/GameScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/atlas.h"
#include "engine/button.h"
#include "engine/clock.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "platform/AdfurikunSupport.h"
#include "resources/ResourcesManager.h"

TapLayer* TapLayer::create() { return engine::create<TapLayer>(); }

TapLayer::TapLayer()
    : fieldSceneMaker([]() -> engine::Scene* { return GameScene::create(); }),
      headerMenu(
          {.screen = this, .buttonsEnabled = &buttonsEnabled, .settingDelegate = this, .menuHeld = [this] {
             return seedPanelOpen;
           }}) {}

bool TapLayer::init() {
  if (!engine::Layer::init()) return false;
  buildScreen();
  return rootNode && headerNode && footerNode;
}

std::string TapLayer::layoutPath(const char* pattern) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str());
  return buf;
}

std::string TapLayer::layoutPath(const char* pattern, int number) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return buf;
}

std::string TapLayer::machinePicture(int stage) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%s/seedobj/%02d_%02d.png",
                ResourcesManager::sharedManager()->getCsbFilePath().c_str(), machineLevel, stage);
  return buf;
}

engine::Sprite* TapLayer::getUnitSprite() const {
  return rootNode ? rootNode->find<engine::Sprite>("Sprite_Bg/Sprite_Unit") : nullptr;
}

engine::Node* TapLayer::seedDisplay() const {
  return rootNode ? rootNode->findByPath("Sprite_Bg/Sprite_Seed") : nullptr;
}

// Building the screen, in seven steps.
void TapLayer::buildScreen() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;

  // 1. The atlas of the machine's frames (hit effect, seeds, move button, pointer, switch).
  engine::loadAtlas(layoutPath("%s/main/MainPlist.plist"));

  // 2. The machine layout at the visible size, and its timeline: a machine comes in.
  const std::string layout = layoutPath("%s/main/TapLayer.csb");
  rootNode = engine::LayoutReader::createNode(layout);
  if (!rootNode) return;
  rootNode->setContentSize(visible);
  engine::Layout::apply(rootNode.get());
  addChild(rootNode.get());
  timeline = engine::LayoutReader::createTimeline(layout);
  if (timeline) {
    rootNode->runAction(timeline.get());
    timeline->setFrameEventCallback([this](const std::string& event, engine::Node*) { onFrameEvent(event); });
    timeline->play("animation0", false);
  }

  // 3. Header, footer and the (hidden) gauge.
  headerNode = engine::LayoutReader::createNode(layoutPath("%s/main/HeaderNode.csb"));
  footerNode = engine::LayoutReader::createNode(layoutPath("%s/main/FooterNode.csb"));
  gageNode = engine::LayoutReader::createNode(layoutPath("%s/main/GageNode.csb"));
  if (!headerNode || !footerNode) return;
  headerNode->setPosition(W * 0.5f, H);
  footerNode->setPosition(W * 0.5f, 0);
  if (gageNode) {
    gageNode->setPosition(W * 0.5f, H / 3);
    addChild(gageNode.get());
    gageNode->setVisible(false);
  }

  // 4. The machine for the current level and tap count.
  tapsToBreak = kTapsToBreak;
  machineLevel = GameData::getInstance()->getMadLevel();
  if (engine::Sprite* unit = getUnitSprite()) {
    unitHome = unit->getPosition();
    unit->setTexture(machinePicture(1));
  }
  setupUnitImage();

  // 5. Header and footer; the move button leads back to the field.
  addChild(headerNode.get());
  addChild(footerNode.get());
  if (auto* move = footerNode->find<engine::Button>("Button_Move"))
    move->loadTextureNormal(layoutPath("%s/main/field_btn.png"), engine::PictureSource::AtlasFrame);

  // 6. The wipe covers the screen until the opening wipe has run.
  wipeSprite = engine::Sprite::create(layoutPath("%s/common/wipe07.png"));
  if (wipeSprite) {
    wipeSprite->setPosition(W * 0.5f, H * 0.5f);
    addChild(wipeSprite.get());
  }

  // 7. No ranking here; the machine's music.
  if (engine::Node* ranking = headerNode->getChildByName("Button_Ranking")) ranking->setVisible(false);
  AudioManager::getInstance()->playBgm(AudioManager::BGM_LAB, true);
}

// The opening wipe: seven delays of wipeFrameDelay; after each of the first six the wipe shows the
// next picture (wipe06 … wipe01); after the seventh it is removed.
void TapLayer::onEnter() {
  engine::Layer::onEnter();
  entryFinished = false;
  runOpeningWipe();
}

void TapLayer::runOpeningWipe() {
  runAction(createWipeAction(WipeDirection::Opening, wipeSprite, wipeFrameDelay, [this] { onOpeningWipeEnd(); }));
}

// At step 3 the guide explains the machine (no delegate) and the tutorial moves to step 4.
void TapLayer::onOpeningWipeEnd() {
  if (wipeSprite) {
    wipeSprite->removeFromParent();
    wipeSprite.reset();
  }
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 3) {
    showGuide(3, nullptr);
    data->setTutoStep(4);
  }
}

void TapLayer::onEnterTransitionDidFinish() {
  engine::Layer::onEnterTransitionDidFinish();
  if (entryFinished || engine::Director::instance().isInTransition()) return;
  entryFinished = true;
  registerTouchListener();
  wireButtons();
  if (GameData::getInstance()->getTutoStep() > 14) brask::plugin::AdfurikunSupport::showIntersAdView();
  schedule([this](float dt) { update(dt); }, 0, kUpdateKey);
}

// Touches anywhere on the screen that no button or panel above took are taps on the machine.
void TapLayer::registerTouchListener() {
  auto& dispatcher = engine::Director::instance().getTouchDispatcher();
  if (touchListener) dispatcher.removeListener(touchListener.get());
  touchListener = engine::TouchListener::create();
  touchListener->setSwallowTouches(false);
  touchListener->onTouchBegan = [this](engine::Touch* touch) { return onTap(touch); };
  dispatcher.addListenerWithSceneGraphPriority(touchListener.get(), this);
}

// Per-frame work, in four steps.
void TapLayer::update(float dt) {
  GameData* data = GameData::getInstance();
  // 1. Timers.
  jumpTimer += dt;
  saveTimer += dt;
  // 2. Coins.
  if (auto* coin = headerNode->find<engine::Text>("Sprite_Coin_Win/Text_Coin"))
    coin->setString(std::to_string(data->getCoin()));
  // 3. Once a second, a one-in-ten jump of the machine, and the music brought back if it stopped.
  if (jumpTimer > 1) {
    jumpTimer = 0;
    const int r = static_cast<int>(1 + engine::uniformRandom() * 100);
    if (r > 90)
      if (engine::Sprite* unit = getUnitSprite())
        unit->runAction(engine::Sequence::create(
            engine::EaseOut::create(engine::MoveBy::create(1.0f, {0, 100}), 2.0f),
            engine::EaseBounceOut::create(engine::MoveBy::create(1.0f, {0, -100}))));
    AudioManager* audio = AudioManager::getInstance();
    if (!audio->isBgmPlaying()) {
      audio->stopBgm();
      audio->playBgm(AudioManager::BGM_LAB, true);
    }
  }
  // 4. Every 30 s, units and facility levels, once the tutorial is complete.
  if (saveTimer > 30) {
    saveTimer = 0;
    if (data->getTutoStep() > 14) {
      data->save_unit_db();
      data->save_sub_db();
    }
  }
}

// Leaving: a seed still flying is in the stock and the save since its break.
void TapLayer::onExit() {
  unschedule(kUpdateKey);
  pendingSeedCount = 0;
  if (touchListener) {
    engine::Director::instance().getTouchDispatcher().removeListener(touchListener.get());
    touchListener.reset();
  }
  engine::Layer::onExit();
}
