// The header menu of the house: the menu window, the settings panel, the notification switch and
// the way back to the title.
#include <cstdio>

#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/preferences.h"
#include "house/RoomLayer.h"
#include "platform/LocalNotification.h"
#include "ui/settings/SettingLayer.h"

namespace {
// The local notification that the field's 25th planting schedules.
constexpr int kAllGrownNotification = 1;

// A null root gives null, as does a failed lookup, so callers test one pointer and skip a button
// the header lacks.
engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? root->find<engine::Button>(path) : nullptr;
}
}  // namespace

// Needs headerNode to be set already, since a button not found now gets no listener. Each listener
// holds a bare `this`.
void RoomLayer::wireHeaderButtons() {
  if (engine::Button* b = buttonAt(headerNode.get(), "Button_Menu"))
    b->addClickEventListener([this](engine::Button*) { onMenuButton(); });
  if (engine::Button* b = buttonAt(headerNode.get(), "Sprite_Menu_Win/Button_Setting"))
    b->addClickEventListener([this](engine::Button*) { onSettingButton(); });
  loadPushButtonTexture();
  if (engine::Button* b = buttonAt(headerNode.get(), "Sprite_Menu_Win/Button_Push"))
    b->addClickEventListener([this](engine::Button*) { onPushButton(); });
  if (engine::Button* b = buttonAt(headerNode.get(), "Sprite_Menu_Win/Button_Help"))
    b->addClickEventListener([this](engine::Button*) { onHelpButton(); });
}

// Picks the picture from localPush alone, so it must run again after each change of that flag.
void RoomLayer::loadPushButtonTexture() {
  engine::Button* push = buttonAt(headerNode.get(), "Sprite_Menu_Win/Button_Push");
  if (!push) return;
  char path[128];
  // The pattern "%s" by itself yields just the layout's path prefix; with localPush true the
  // result is that prefix followed by "/menu/push_on_btn.png".
  std::snprintf(path, sizeof path, "%s/menu/push_%s_btn.png", layoutPath("%s").c_str(), localPush ? "on" : "off");
  push->loadTextureNormal(path, engine::PictureSource::AtlasFrame);
}

void RoomLayer::onMenuButton() {
  // Through tutorial step 14 a press does nothing, not even a sound; the menu first opens at step
  // 15.
  if (GameData::getInstance()->getTutoStep() <= 14) return;
  // The flag flips first, so the sound and the window's visibility both follow the new state.
  menuOpen = !menuOpen;
  AudioManager::getInstance()->playSe(menuOpen ? AudioManager::SE_01 : AudioManager::SE_02);
  if (engine::Node* win = menuWindow()) win->setVisible(menuOpen);
}

// The settings panel reports to nobody here.
void RoomLayer::onSettingButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  if (SettingLayer* panel = SettingLayer::create()) {
    panel->setPosition(engine::Director::instance().getVisibleOrigin());
    addChild(panel);
  }
}

void RoomLayer::onPushButton() {
  localPush = !localPush;
  engine::Preferences& prefs = engine::Preferences::instance();
  prefs.setBoolForKey("local_push", localPush);
  // Flushed at once, so the choice does not wait for a later write.
  prefs.flush();
  if (localPush) {
    AudioManager::getInstance()->playSe(AudioManager::SE_01);
  } else {
    AudioManager::getInstance()->playSe(AudioManager::SE_02);
    // Switching off also withdraws a notification already scheduled; switching on schedules
    // nothing here.
    brask::plugin::LocalNotification::cancel(kAllGrownNotification);
  }
  loadPushButtonTexture();
}

// Leads to a new title scene, which replaces the house through a one-second white fade.
void RoomLayer::onHelpButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::Director::instance().replaceSceneWithFade(TitleScene::create(), 1.0f, engine::Color3B::white());
}
