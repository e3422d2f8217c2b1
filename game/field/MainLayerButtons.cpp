// The field's footer, house and navi buttons. Each works only at its tutorial steps (and after
// the tutorial) and while no other panel or scene change holds the buttons. The panels and the
// screens they lead to come from FieldScreens; one that cannot be created leaves the field usable.
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "app/GameScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "field/FieldScreens.h"
#include "field/MainLayer.h"
#include "panels/SeedLayer.h"
#include "widgets/WipeAction.h"

namespace {

const char* const kFooterButtons[] = {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"};

engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? dynamic_cast<engine::Button*>(root->findByPath(path)) : nullptr;
}

// True after the tutorial, or at one of the listed tutorial steps.
bool tutorialAllows(std::initializer_list<int> steps) {
  const int step = GameData::getInstance()->getTutoStep();
  if (step > 14) return true;
  for (int s : steps)
    if (s == step) return true;
  return false;
}

}  // namespace

void MainLayer::wireFooterButtons() {
  struct Wire {
    engine::Node* root;
    const char* path;
    void (MainLayer::*handler)();
  };
  const Wire wires[] = {
      {footerNode.get(), "Button_Seed", &MainLayer::onSeedButton},
      {footerNode.get(), "Button_Powerup", &MainLayer::onPowerupButton},
      {footerNode.get(), "Button_Book", &MainLayer::onBookButton},
      {footerNode.get(), "Button_Shop", &MainLayer::onShopButton},
      {footerNode.get(), "Button_Move", &MainLayer::onMoveButton},
      {mainNode.get(), "Button_Navi", &MainLayer::onNaviButton},
  };
  for (const Wire& w : wires)
    if (engine::Button* b = buttonAt(w.root, w.path))
      b->addClickEventListener([this, handler = w.handler](engine::Button*) { (this->*handler)(); });
}

void MainLayer::setFooterTouchEnabled(bool on) {
  for (const char* name : kFooterButtons)
    if (engine::Button* b = buttonAt(footerNode.get(), name)) b->setTouchEnabled(on);
}

// --- the seed button: planting mode --------------------------------------------------------------

void MainLayer::onSeedButton() {
  if (!tutorialAllows({6}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  if (headerMenu.isMenuOpen()) headerMenu.hideMenuWindow();
  setFooterTouchEnabled(false);
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  seedPanelOpen = true;
  if (seedCursor) seedCursor->setVisible(true);
  openSeedPanel();
  if (seedCursor) seedCursor->setPosition(engine::Director::instance().getVisibleOrigin());
}

void MainLayer::openSeedPanel() {
  SeedLayer* panel = SeedLayer::create();
  if (!panel) {
    engine::log(engine::LogLevel::Warning, "field",
                "the seed panel cannot be created; planting mode is left again");
    seedPanelOpen = false;
    buttonsEnabled = true;
    if (seedCursor) seedCursor->setVisible(false);
    setFooterTouchEnabled(true);
    return;
  }
  panel->setDelegate(this);
  panel->setNowSeedId(selectedSeed);
  panel->setPosition(engine::Director::instance().getVisibleOrigin());
  addChild(panel);
}

// --- the panel buttons ---------------------------------------------------------------------------

void MainLayer::onPowerupButton() {
  if (!tutorialAllows({9}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  if (pointerSprite) pointerSprite->setVisible(false);
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  openPanel(FieldScreens::createPowerupPanel(this), "upgrade panel");
}

void MainLayer::onBookButton() {
  if (!tutorialAllows({}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  openPanel(FieldScreens::createBookPanel(this), "collection book");
}

void MainLayer::onShopButton() {
  if (!tutorialAllows({}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  openPanel(FieldScreens::createShopPanel(this), "shop");
}

void MainLayer::openPanel(engine::Layer* panel, const char* panelName) {
  buttonsEnabled = false;
  if (!panel) {
    engine::log(engine::LogLevel::Warning, "field",
                "the %s cannot be created; the field's buttons stay usable", panelName);
    buttonsEnabled = true;
    return;
  }
  panel->setPosition(engine::Director::instance().getVisibleOrigin());
  addChild(panel);
}

// The upgrade panel closed; at step 11 (the light just bought) the guide sends the player to the
// house next.
void MainLayer::powerupLayerClose() {
  buttonsEnabled = true;
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() == 11) {
    showGuide(11);
    data->setTutoStep(12);
  }
}

// --- the scene buttons: the closing wipe, then the machine or the house -------------------------

void MainLayer::onMoveButton() {
  if (!tutorialAllows({3}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
  runClosingWipe(FieldScreens::createMachineScene, "seed machine screen");
}

void MainLayer::onHouseButton() {
  if (!tutorialAllows({12}) || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
  runClosingWipe(FieldScreens::createHouseScene, "house screen");
}

// wipe01 at once, then wipe02 … wipe07 one delay apart; after the seventh delay the target
// replaces the running scene without a transition.
void MainLayer::runClosingWipe(std::function<engine::Scene*()> createTarget, const char* targetName) {
  buttonsEnabled = false;  // no second button during the wipe
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  engine::RefPtr<engine::Sprite> wipe(engine::Sprite::create(layoutPath("%s/common/wipe01.png")));
  if (wipe) {
    wipe->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    addChild(wipe.get());
  }
  runAction(createWipeAction(WipeDirection::Closing, wipe, wipeFrameDelay,
                             [this, wipe, createTarget = std::move(createTarget), targetName] {
                               if (engine::Scene* target = createTarget ? createTarget() : nullptr) {
                                 engine::Director::instance().replaceScene(target);
                                 return;
                               }
                               // Nothing to change to: the field comes back out from under the
                               // wipe, usable.
                               engine::log(engine::LogLevel::Warning, "field",
                                           "the %s cannot be created; the field stays", targetName);
                               if (wipe) wipe->removeFromParent();
                               buttonsEnabled = true;
                             }));
}

// --- the navi button -----------------------------------------------------------------------------

// Every click captures the screen; after the tutorial it also steps the scene's debug multiplier
// through 0, 1, 2, 3 and shows it.
void MainLayer::onNaviButton() {
  engine::captureScreen([](bool, const std::string&) {}, "screenshot.png");
  if (!tutorialAllows({})) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  auto* scene = dynamic_cast<GameScene*>(getParent());
  if (!scene) return;
  int multi = scene->getDebugMulti() + 1;
  if (multi > 3) multi = 0;
  scene->setDebugMulti(multi);
  const float shown = multi == 1 ? 2.0f : multi == 3 ? 3.0f : 1.0f;
  if (auto* text = mainNode ? dynamic_cast<engine::Label*>(mainNode->findByPath("Text_Navi")) : nullptr) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "x%0.1f", shown);
    text->setString(buf);
  }
}
