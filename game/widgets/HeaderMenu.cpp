/*
 * Connects the header's buttons to their actions and keeps the menu window and the notification
 * switch in step with two flags, menuOpen and localPush. Settings and help first take the screen's
 * button lock and return it themselves only when nothing opened; otherwise the screen frees it.
 * The menu and notification buttons ignore that lock. Nodes are looked up by path at each use, so
 * a header without one of them just skips that part.
 */
#include "widgets/HeaderMenu.h"

#include <string>
#include <utility>

#include "app/TitleScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/preferences.h"
#include "platform/LocalNotification.h"
#include "resources/ResourcesManager.h"
#include "ui/settings/SettingLayer.h"

namespace {
// The local notification that the field's 25th planting schedules.
constexpr int kAllGrownNotification = 1;
constexpr const char* kPushKey = "local_push";

engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? root->find<engine::Button>(path) : nullptr;
}
}  // namespace

HeaderMenu::HeaderMenu(Rules r) : rules(std::move(r)) {
  localPush = engine::Preferences::instance().getBoolForKey(kPushKey, true);
}

void HeaderMenu::wire(engine::Node* headerNode) {
  header = headerNode;
  const struct {
    const char* path;
    void (HeaderMenu::*handler)();
  } wires[] = {
      {"Button_Menu", &HeaderMenu::onMenuButton},
      {"Sprite_Menu_Win/Button_Setting", &HeaderMenu::onSettingButton},
      {"Sprite_Menu_Win/Button_Push", &HeaderMenu::onPushButton},
      {"Sprite_Menu_Win/Button_Help", &HeaderMenu::onHelpButton},
  };
  // Each listener copies its member pointer, because the table is gone once wire returns; it also
  // holds this menu's plain address, so it must not outlive the menu.
  for (const auto& w : wires)
    if (engine::Button* b = buttonAt(header, w.path))
      b->addClickEventListener([this, handler = w.handler](engine::Button*) { (this->*handler)(); });
  loadPushButtonTexture();
}

void HeaderMenu::onMenuButton() {
  // Tutorial step 15 is the first at which the menu opens; the screen's own hold is asked only
  // after that.
  if (GameData::getInstance()->getTutoStep() <= 14 || (rules.menuHeld && rules.menuHeld())) return;
  menuOpen = !menuOpen;
  AudioManager::getInstance()->playSe(menuOpen ? AudioManager::SE_01 : AudioManager::SE_02);
  if (engine::Node* win = menuWindow()) win->setVisible(menuOpen);
}

void HeaderMenu::hideMenuWindow() {
  menuOpen = false;
  if (engine::Node* win = menuWindow()) win->setVisible(false);
}

void HeaderMenu::onSettingButton() {
  // Taken before the panel is made, so a second tap finds the lock closed and cannot open another
  // panel.
  if (!takeButtonLock()) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  SettingLayer* panel = SettingLayer::create();
  if (!panel) {
    giveButtonLockBack();  // no panel will report a close
    return;
  }
  if (rules.settingDelegate) panel->setDelegate(rules.settingDelegate);
  panel->setPosition(engine::Director::instance().getVisibleOrigin());
  if (rules.screen) rules.screen->addChild(panel);
}

void HeaderMenu::onPushButton() {
  localPush = !localPush;
  engine::Preferences& prefs = engine::Preferences::instance();
  prefs.setBoolForKey(kPushKey, localPush);
  // Written out at once, so the choice does not wait for a later save.
  prefs.flush();
  if (localPush) {
    AudioManager::getInstance()->playSe(AudioManager::SE_01);
  } else {
    AudioManager::getInstance()->playSe(AudioManager::SE_02);
    // Only switching off touches the notification; switching on schedules nothing here.
    brask::plugin::LocalNotification::cancel(kAllGrownNotification);
  }
  loadPushButtonTexture();
}

void HeaderMenu::onHelpButton() {
  if (!takeButtonLock()) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::Scene* title = rules.titleSceneMaker ? rules.titleSceneMaker() : TitleScene::create();
  if (!title) {
    engine::log(engine::LogLevel::Warning, "header", "the title scene cannot be created; the screen stays");
    giveButtonLockBack();
    return;
  }
  // A lock that was taken stays taken through the fade, so neither settings nor help can act again
  // on the screen being left.
  engine::Director::instance().replaceSceneWithFade(title, 1.0f, engine::Color3B::white());
}

void HeaderMenu::loadPushButtonTexture() {
  engine::Button* push = buttonAt(header, "Sprite_Menu_Win/Button_Push");
  if (!push) return;
  const std::string frame = ResourcesManager::sharedManager()->getCsbFilePath() + "/menu/push_" +
                            (localPush ? "on" : "off") + "_btn.png";
  push->loadTextureNormal(frame, engine::PictureSource::AtlasFrame);
}

bool HeaderMenu::takeButtonLock() {
  // A screen without a lock lets every tap through.
  if (!rules.buttonsEnabled) return true;
  if (!*rules.buttonsEnabled) return false;
  *rules.buttonsEnabled = false;
  return true;
}

void HeaderMenu::giveButtonLockBack() {
  if (rules.buttonsEnabled) *rules.buttonsEnabled = true;
}

engine::Node* HeaderMenu::menuWindow() const {
  return header ? header->getChildByName("Sprite_Menu_Win") : nullptr;
}
