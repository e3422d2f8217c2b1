// The engine demo the host runs until the game's application is registered (app_factory.h): a
// scene of sprites (from the generated content when there is any), a title, buttons that react to
// touches, a text field, running actions and a ball that follows the device's tilt.
#pragma once

#include <string>

#include "engine/application.h"
#include "engine/scene.h"

namespace host {

class DemoApplication : public engine::Application {
 public:
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
};

// Nodes by name: "Layer_Demo" holds "Button_Demo" (counts taps in the preference "demoTaps"),
// "Button_Message" (shows a message box) and "Button_Reward" (plays a reward video and stores
// "demoReward" = "completed" or "closed") and "Button_Capture" (captures the screen to
// "demo-capture.png" in the writable folder and stores "demoCapture" = its path or "failed");
// "Text_Taps", "TextField_Demo" (a text field; Return stores its text in the preference
// "demoTyped" and copies it to the clipboard), "Sprite_Ball", "Sprite_Spin", "Sprite_Skew", "Sprite_Flash".
class DemoScene : public engine::Scene {
 public:
  // Text uses the font file at fontPath; "" shows no text.
  static DemoScene* create(const std::string& fontPath);
  using engine::Scene::init;
  bool init(const std::string& fontPath);
};

}  // namespace host
