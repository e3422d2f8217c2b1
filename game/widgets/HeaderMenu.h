// The menu of the common header that the field, the machine and the house carry: "Button_Menu"
// opens and closes the window "Sprite_Menu_Win", whose buttons open the settings panel
// ("Button_Setting"), flip the notification switch ("Button_Push", preference "local_push") and go
// back to a new title ("Button_Help").
//
// Each screen owns one HeaderMenu and hands it the header node it built; the buttons' listeners
// call into the menu, so the menu must live as long as the header's buttons (a member of the screen
// that owns the header does). What differs between the screens is told by HeaderMenu::Rules.
//
// Main thread only.
#pragma once

#include <functional>

namespace engine {
class Node;
class Scene;
}  // namespace engine
class SettingLayerDelegate;

class HeaderMenu {
 public:
  // What the screen decides. No pointer here is owned; each points into the screen itself.
  struct Rules {
    // The settings panel is added to this node, at the visible origin.
    engine::Node* screen = nullptr;
    // The screen's button lock. Where given, settings and help act only while it is true and clear
    // it (the panel's close report, or the scene change, is what frees the screen); null where they
    // take no lock.
    bool* buttonsEnabled = nullptr;
    // Where the settings panel reports; null where it reports to nobody.
    SettingLayerDelegate* settingDelegate = nullptr;
    // True while something on the screen keeps the menu from opening, on top of the unfinished
    // tutorial, which keeps it shut on every screen; empty where nothing else does.
    std::function<bool()> menuHeld = nullptr;
    // Makes the title scene that help leads to; empty for a new TitleScene (tests put others here).
    std::function<engine::Scene*()> titleSceneMaker = nullptr;
  };

  // The switch as the preferences hold it (on when never set); the menu closed.
  explicit HeaderMenu(Rules rules);
  HeaderMenu(const HeaderMenu&) = delete;
  HeaderMenu& operator=(const HeaderMenu&) = delete;

  // Wires the four buttons below `header` (null: nothing to wire) and shows the switch's picture.
  // Wiring again, as on every entry, replaces the listeners.
  void wire(engine::Node* header);

  // Closes the window, without a sound.
  void hideMenuWindow();
  // "Sprite_Menu_Win"/"Button_Push" shows the "on" or "off" switch picture.
  void loadPushButtonTexture();

  bool isMenuOpen() const { return menuOpen; }
  bool getLocalPush() const { return localPush; }

 private:
  // The menu button: after the tutorial, and unless the screen holds the menu, opens or closes it.
  void onMenuButton();
  // The settings panel, at the visible origin of the screen.
  void onSettingButton();
  // Flips and stores the switch; switching off also cancels the all-grown reminder.
  void onPushButton();
  // Back to a new title through a one-second white fade.
  void onHelpButton();
  // Takes the screen's button lock where it has one; false when the lock is already taken.
  bool takeButtonLock();
  // Frees the lock again where nothing opened that would free it.
  void giveButtonLockBack();
  engine::Node* menuWindow() const;

  Rules rules;
  engine::Node* header = nullptr;
  bool menuOpen = false;
  bool localPush = true;
};
