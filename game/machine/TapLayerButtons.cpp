// The machine screen's header (its menu is widgets/HeaderMenu) and footer buttons, the closing
// wipe back to the field, the panel reports and the tutorial's guide and pointer

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "machine/MachinePanels.h"
#include "machine/TapLayer.h"
#include "resources/ResourcesManager.h"
#include "widgets/TutorialPointer.h"
#include "widgets/WipeAction.h"

namespace {
const char* const kFooterButtons[] = {"Button_Seed", "Button_Powerup", "Button_Book", "Button_Shop", "Button_Move"};

engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? root->find<engine::Button>(path) : nullptr;
}

bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }
}  // namespace

void TapLayer::wireButtons() {
  headerMenu.wire(headerNode.get());
  if (engine::Button* b = buttonAt(footerNode.get(), "Button_Seed"))
    b->addClickEventListener([this](engine::Button*) { onSeedButton(); });
  if (engine::Button* b = buttonAt(footerNode.get(), "Button_Move"))
    b->addClickEventListener([this](engine::Button*) { onMoveButton(); });
  if (engine::Button* b = buttonAt(footerNode.get(), "Button_Powerup"))
    b->addClickEventListener([this](engine::Button*) { onPanelButton(&MachinePanels::createPowerupPanel); });
  if (engine::Button* b = buttonAt(footerNode.get(), "Button_Book"))
    b->addClickEventListener([this](engine::Button*) { onPanelButton(&MachinePanels::createBookPanel); });
  if (engine::Button* b = buttonAt(footerNode.get(), "Button_Shop"))
    b->addClickEventListener([this](engine::Button*) { onPanelButton(&MachinePanels::createShopPanel); });
}

// --- footer --------------------------------------------------------------------------------------

void TapLayer::setFooterTouchEnabled(bool on) {
  for (const char* name : kFooterButtons)
    if (engine::Button* b = buttonAt(footerNode.get(), name)) b->setTouchEnabled(on);
}

// The seed panel in view mode: the machine stays live under it and its seeds fly into the panel.
void TapLayer::onSeedButton() {
  if (!tutorialComplete() || !buttonsEnabled) return;
  engine::Layer* panel = MachineSeedPanel::createSeedPanelInViewMode(this);
  if (!panel) return;  // no panel to open: the screen stays as it is
  buttonsEnabled = false;
  if (headerMenu.isMenuOpen()) headerMenu.hideMenuWindow();
  setFooterTouchEnabled(false);
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  seedPanelOpen = true;
  seedPanel = panel;
  addChild(panel);
}

void TapLayer::onPanelButton(engine::Layer* (*createPanel)(TapLayer*)) {
  if (!tutorialComplete() || !buttonsEnabled) return;
  engine::Layer* panel = createPanel(this);
  if (!panel) return;  // a panel that cannot be made leaves the buttons usable
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  addChild(panel);
}

void TapLayer::onMoveButton() {
  const int step = GameData::getInstance()->getTutoStep();
  if ((step <= 14 && step != 5) || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
  runClosingWipe();
}

// The closing wipe: wipe01 … wipe07 at wipeFrameDelay, then a new field scene at once.
void TapLayer::runClosingWipe() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  engine::Sprite* wipe = engine::Sprite::create(layoutPath("%s/common/wipe01.png"));
  if (wipe) {
    wipe->setName("Sprite_Closing_Wipe");
    wipe->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    wipe->setGlobalZOrder(1000);  // over the tutorial pointer too
    addChild(wipe);
  }
  engine::RefPtr<engine::Sprite> closing(wipe);
  runAction(createWipeAction(WipeDirection::Closing, closing, wipeFrameDelay, [this, closing] {
    if (engine::Scene* field = fieldSceneMaker ? fieldSceneMaker() : nullptr) {
      engine::Director::instance().replaceScene(field);
      return;
    }
    // A null scene would change nothing and leave the machine locked under a closed wipe.
    engine::log(engine::LogLevel::Warning, "machine",
                "the field scene cannot be created; staying at the machine");
    if (closing) closing->removeFromParent();
    buttonsEnabled = true;
  }));
}

// --- panel reports -------------------------------------------------------------------------------

void TapLayer::seedLayerSelect(int) {}

void TapLayer::seedLayerClose() {
  buttonsEnabled = true;
  seedPanelOpen = false;
  seedPanel.reset();
  setFooterTouchEnabled(true);
}

void TapLayer::powerupLayerClose() { buttonsEnabled = true; }
void TapLayer::shopLayerClose() { buttonsEnabled = true; }
void TapLayer::settingLayerClose() { buttonsEnabled = true; }
void TapLayer::bookLayerClose() { buttonsEnabled = true; }

// --- tutorial ------------------------------------------------------------------------------------

// Both guides talk about the machine, so it stays in view; the last page of texts 4 sends the
// player to the move button, which stays in view then.
void TapLayer::showGuide(int textNumber, NaviLayerDelegate* guideDelegate) {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  guide->setDelegate(guideDelegate);
  guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(textNumber));
  const engine::Rect machine = getUnitSprite() ? getUnitSprite()->getWorldBoundingBox() : engine::Rect();
  engine::Node* move = footerNode ? footerNode->getChildByName("Button_Move") : nullptr;
  if (textNumber == 4 && move)
    guide->setPageAreas({machine, move->getWorldBoundingBox()});
  else
    guide->setPageAreas({machine});
  addChild(guide);
}

// At step 5 the pointer marks the footer's move button until the screen is left.
void TapLayer::naviLayerClose() {
  if (GameData::getInstance()->getTutoStep() != 5) return;
  engine::Sprite* pointer = engine::Sprite::create(layoutPath("%s/common/finger_cursol.png"));
  if (!pointer) return;
  const float W = engine::Director::instance().getVisibleSize().width;
  pointer->setTag(kPointerTag);
  // The tip on the footer's move button, at (W x 0.5 + 256, 75).
  engine::Node* move = footerNode ? footerNode->getChildByName("Button_Move") : nullptr;
  placeFingertip(pointer, tutorialPointAtCentre(move, {260 + W * 0.5f, 80}));
  pointer->setGlobalZOrder(999);
  pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
  addChild(pointer);
}
