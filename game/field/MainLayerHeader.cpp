// The header menu of the field: the menu window, the settings panel, the notification
// switch and the way back to the title.
#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "field/MainLayer.h"
#include "platform/LocalNotification.h"
#include "ui/settings/SettingLayer.h"

namespace {
// The local notification that the 25th planting schedules.
constexpr int kAllGrownNotification = 1;
}  // namespace

void MainLayer::wireHeaderButtons() {
  if (!headerNode) return;
  if (auto* b = headerNode->find<engine::Button>("Button_Menu"))
    b->addClickEventListener([this](engine::Button*) { onMenuButton(); });
  if (auto* b = headerNode->find<engine::Button>("Sprite_Menu_Win/Button_Setting"))
    b->addClickEventListener([this](engine::Button*) { onSettingButton(); });
  if (auto* b = headerNode->find<engine::Button>("Sprite_Menu_Win/Button_Push"))
    b->addClickEventListener([this](engine::Button*) { onPushButton(); });
  if (auto* b = headerNode->find<engine::Button>("Sprite_Menu_Win/Button_Help"))
    b->addClickEventListener([this](engine::Button*) { onHelpButton(); });
  if (engine::Node* ranking = headerNode->findByPath("Button_Ranking"))
    ranking->setVisible(false);
}

void MainLayer::hideMenuWindow() {
  menuOpen = false;
  if (engine::Node* win = menuWindow()) win->setVisible(false);
}

void MainLayer::onMenuButton() {
  if (GameData::getInstance()->getTutoStep() <= 14 || seedPanelOpen) return;
  menuOpen = !menuOpen;
  AudioManager::getInstance()->playSe(menuOpen ? AudioManager::SE_01 : AudioManager::SE_02);
  if (engine::Node* win = menuWindow()) win->setVisible(menuOpen);
}

void MainLayer::onSettingButton() {
  if (!buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  if (SettingLayer* panel = SettingLayer::create()) {
    panel->setDelegate(this);
    panel->setPosition(engine::Director::instance().getVisibleOrigin());
    addChild(panel);
  }
}

void MainLayer::onPushButton() {
  localPush = !localPush;
  engine::Preferences& prefs = engine::Preferences::instance();
  prefs.setBoolForKey("local_push", localPush);
  prefs.flush();
  if (localPush) {
    AudioManager::getInstance()->playSe(AudioManager::SE_01);
  } else {
    AudioManager::getInstance()->playSe(AudioManager::SE_02);
    brask::plugin::LocalNotification::cancel(kAllGrownNotification);
  }
  loadPushButtonTexture();
}

void MainLayer::onHelpButton() {
  if (!buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::Director::instance().replaceSceneWithFade(TitleScene::create(), 1.0f, engine::Color3B::white());
}

void MainLayer::settingLayerClose() { buttonsEnabled = true; }
void MainLayer::shopLayerClose() { buttonsEnabled = true; }
void MainLayer::bookLayerClose() { buttonsEnabled = true; }
