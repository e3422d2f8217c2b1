// The settings panel: music and effect volumes, four steps each, applied and stored at once by
// AudioManager, and the way to the transfer panel (moving the game to another phone). Modal: a half-transparent black layer covers the screen and a swallowing listener
// claims every touch, so nothing beneath reacts while it is open. "Button_Close" tells the
// delegate (when one is set) and removes the panel. Main thread only.
#pragma once

#include "engine/scene.h"
#include "engine/touch.h"

#include <string>

namespace engine {
class Button;
}

class SettingLayerDelegate {
 public:
  virtual ~SettingLayerDelegate() = default;
  // The player closed the panel; it removes itself right after.
  virtual void settingLayerClose() {}
};

class SettingLayer : public engine::ModalLayer {
 public:
  // The volume of each of the four steps, lowest first.
  static constexpr float kStepVolumes[4] = {0.0f, 0.2f, 0.5f, 1.0f};

  static SettingLayer* create();
  bool init() override;

  // The delegate is not owned; the house opens the panel without one.
  virtual SettingLayerDelegate* getDelegate() const { return delegate; }
  virtual void setDelegate(SettingLayerDelegate* d) { delegate = d; }

  void onEnter() override;

  // The loaded "setting/SettingNode.csb" tree, for screens and tests.
  engine::Node* getPanelNode() const { return panelNode.get(); }
  // The picture a step's button shows for a volume: "<dir>/menu/soundNN_btn_on.png" or "_off".
  static std::string stepPicturePath(int step, float volume);

 private:
  enum class Row { Bgm, Se };
  void drawRow(Row row);
  engine::Button* rowButton(Row row, int step) const;
  void bindButtons();
  void onStepButton(Row row, float volume);
  void onTransferButton();
  void onCloseButton();

  SettingLayerDelegate* delegate = nullptr;
  engine::RefPtr<engine::Node> panelNode;
};
