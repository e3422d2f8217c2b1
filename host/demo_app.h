// The engine demo the host runs until the game's application is registered (app_factory.h): a
// scene of sprites (from the generated content when there is any), a title, buttons that react to
// touches, running actions and a ball that follows the device's tilt.
#pragma once

#include <memory>

#include "engine/application.h"
#include "engine/scene.h"

namespace host {

class Font;

class DemoApplication : public engine::Application {
 public:
  DemoApplication();
  ~DemoApplication() override;
  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;

 private:
  std::unique_ptr<Font> titleFont_, labelFont_;
};

// Nodes by name: "Layer_Demo" holds "Button_Demo" (counts taps in the preference "demoTaps"),
// "Button_Message" (shows a message box) and "Button_Reward" (plays a reward video and stores
// "demoReward" = "completed" or "closed"); "Text_Taps", "Sprite_Ball", "Sprite_Spin",
// "Sprite_Skew", "Sprite_Flash".
class DemoScene : public engine::Scene {
 public:
  // The fonts may be null (no text then); they must outlive the scene.
  static DemoScene* create(const Font* titleFont, const Font* labelFont);
  using engine::Scene::init;
  bool init(const Font* titleFont, const Font* labelFont);
};

}  // namespace host
