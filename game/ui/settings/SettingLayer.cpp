/*
 * Shows the sound settings as two rows of four buttons and passes each choice to AudioManager,
 * which holds the volumes; the panel keeps no copy. init loads the layout and binds the buttons,
 * and onEnter draws both rows from the current volumes. A tap sets the volume and then redraws its
 * row by reading that volume back, so the pictures follow AudioManager and not the tap itself.
 */
#include "ui/settings/SettingLayer.h"

#include <cstdio>

#include "audio/AudioManager.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "resources/ResourcesManager.h"
#include "ui/transfer/TransferLayer.h"

namespace {

// Indexed by step, in the same order as kStepVolumes: "Button_Bgm_2" stands for 0.5.
const char* const kBgmButtons[4] = {"Button_Bgm_0", "Button_Bgm_1", "Button_Bgm_2", "Button_Bgm_3"};
const char* const kSeButtons[4] = {"Button_Se_0", "Button_Se_1", "Button_Se_2", "Button_Se_3"};

}  // namespace

SettingLayer* SettingLayer::create() { return engine::create<SettingLayer>(); }

bool SettingLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  panelNode = engine::LayoutReader::createNode(ResourcesManager::sharedManager()->getCsbFilePath() +
                                               "/setting/SettingNode.csb");
  if (!panelNode) return false;  // logged by the reader; a modal panel without its window could never close
  panelNode->setPosition(visible.width / 2, visible.height / 2);
  addChild(panelNode.get());
  bindButtons();
  return true;
}

void SettingLayer::onEnter() {
  engine::ModalLayer::onEnter();
  drawRow(Row::Bgm);
  drawRow(Row::Se);
}

// All four buttons are redrawn, since a change turns one picture on and another off. A button
// missing from the layout is skipped.
void SettingLayer::drawRow(Row row) {
  AudioManager* audio = AudioManager::getInstance();
  const float volume = row == Row::Bgm ? audio->getBgmVolume() : audio->getSeVolume();
  for (int step = 0; step < 4; ++step)
    if (engine::Button* button = rowButton(row, step)) button->loadTextureNormal(stepPicturePath(step, volume));
}

// The comparison is exact, so a volume that is not one of the four steps shows every button off.
// With volume 0.5, step 2 gives "/menu/sound02_btn_on.png" after the layout directory and step 3
// gives "/menu/sound03_btn_off.png".
std::string SettingLayer::stepPicturePath(int step, float volume) {
  char path[128];
  std::snprintf(path, sizeof path, "%s/menu/sound%02d_btn_%s.png",
                ResourcesManager::sharedManager()->getCsbFilePath().c_str(), step,
                volume == kStepVolumes[step] ? "on" : "off");
  return path;
}

// Gives null before the layout is loaded or when it has no such button, so callers check the
// result. `step` must be 0 to 3, because it indexes the name arrays unchecked.
engine::Button* SettingLayer::rowButton(Row row, int step) const {
  if (!panelNode) return nullptr;
  const char* name = row == Row::Bgm ? kBgmButtons[step] : kSeButtons[step];
  return panelNode->find<engine::Button>(std::string("Sprite_Win/") + name);
}

void SettingLayer::bindButtons() {
  if (auto* close = panelNode->find<engine::Button>("Sprite_Win/Button_Close"))
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
  if (auto* transfer = panelNode->find<engine::Button>("Sprite_Win/Button_Transfer"))
    transfer->addClickEventListener([this](engine::Button*) { onTransferButton(); });
  for (int step = 0; step < 4; ++step) {
    // Copied into both listeners, which run long after this loop has ended.
    const float volume = kStepVolumes[step];
    if (engine::Button* bgm = rowButton(Row::Bgm, step))
      bgm->addClickEventListener([this, volume](engine::Button*) { onStepButton(Row::Bgm, volume); });
    if (engine::Button* se = rowButton(Row::Se, step))
      se->addClickEventListener([this, volume](engine::Button*) { onStepButton(Row::Se, volume); });
  }
}

// The tap sound is started before the new volume is set. The redraw has to come last, because
// drawRow reads the volume back from AudioManager.
void SettingLayer::onStepButton(Row row, float volume) {
  AudioManager* audio = AudioManager::getInstance();
  audio->playSe(AudioManager::SE_01);
  if (row == Row::Bgm)
    audio->setBgmVolume(volume);
  else
    audio->setSeVolume(volume);
  drawRow(row);
}

// The transfer panel opens over the settings; closing it comes back here.
void SettingLayer::onTransferButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  if (TransferLayer* transfer = TransferLayer::create()) addChild(transfer);
}

void SettingLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  engine::RefPtr<SettingLayer> self(this);  // alive through the report, which may remove the opener
  if (delegate) delegate->settingLayerClose();
  removeFromParentAndCleanup(true);
}
