// The house's own buttons (back to the field, camera, gravity switch), the closing wipe, the
// capture, and the reports of the camera panel and the tutorial guide.
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/sprite.h"
#include "field/NaviLayer.h"
#include "house/CameraLayer.h"
#include "house/RoomLayer.h"
#include "resources/ResourcesManager.h"
#include "widgets/TutorialPointer.h"
#include "widgets/WipeAction.h"

namespace {

std::string gravityPicture(bool on) { return on ? "csb2/room/gravity_btn_on.png" : "csb2/room/gravity_btn_off.png"; }

}  // namespace

void RoomLayer::addButtons() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;

  if (engine::Button* move = engine::Button::create("csb2/main/field_btn.png", "", "", engine::PictureSource::AtlasFrame)) {
    move->setTag(kMoveButtonTag);
    move->setName(kMoveButtonName);
    move->setAnchorPoint({0.5f, 0.5f});
    move->setPosition(W - 60, kBottomButtonY);
    move->addClickEventListener([this](engine::Button*) { onMoveButton(); });
    addChild(move);
  }
  if (engine::Button* camera = engine::Button::create("csb2/room/camera_btn.png")) {
    camera->setName(kCameraButtonName);
    camera->setAnchorPoint({0.5f, 0.5f});
    camera->setPosition(60, kBottomButtonY);
    camera->addClickEventListener([this](engine::Button*) { onCameraButton(); });
    addChild(camera);
  }
  if (engine::Button* gravity = engine::Button::create(gravityPicture(GameData::getInstance()->getGravityFlg()))) {
    gravity->setTag(kGravityButtonTag);
    gravity->setAnchorPoint({0, 1});
    gravity->setPosition(10, H - 110);
    gravity->addClickEventListener([this](engine::Button*) { onGravityButton(); });
    addChild(gravity);
  }
}

// Back to the field: after the tutorial, or at step 13 where the guide points at it.
void RoomLayer::onMoveButton() {
  const int step = GameData::getInstance()->getTutoStep();
  if (!(step > 14 || step == 13) || editMode || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_04);
  runClosingWipe();
}

// Seven delays of wipeFrameDelay; the wipe closes one picture further after each of the first
// six (wipe02 … wipe07), and after the seventh the field replaces the house.
void RoomLayer::runClosingWipe() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  engine::Sprite* wipe = engine::Sprite::create(layoutPath("%s/common/wipe01.png"));
  if (wipe) {
    wipe->setName("Sprite_Closing_Wipe");
    wipe->setPosition(visible.width * 0.5f, visible.height * 0.5f);
    addChild(wipe);
  }
  engine::RefPtr<engine::Sprite> closing(wipe);
  runAction(createWipeAction(WipeDirection::Closing, closing, wipeFrameDelay, [this, closing] {
    if (!leaveForTheField() && closing) closing->removeFromParent();
  }));
}

// A field scene that cannot be made would leave the house under a closed wipe with its buttons
// locked; the house stays usable instead and says why.
bool RoomLayer::leaveForTheField() {
  engine::Scene* field = fieldSceneMaker ? fieldSceneMaker() : nullptr;
  if (!field) {
    engine::log(engine::LogLevel::Warning, "house",
                "the field scene could not be created; staying in the house");
    buttonsEnabled = true;
    return false;
  }
  engine::Director::instance().replaceScene(field);
  return true;
}

// The capture's answer comes in a later frame, when the player may have left the house: the
// callback keeps the layer alive and opens nothing once it has left the screen.
void RoomLayer::onCameraButton() {
  if (GameData::getInstance()->getTutoStep() <= 14 || editMode || !buttonsEnabled) return;
  buttonsEnabled = false;
  AudioManager::getInstance()->playSe(AudioManager::SE_CAMERA);
  engine::RefPtr<RoomLayer> self(this);
  engine::captureScreen(
      [self](bool succeeded, const std::string&) {
        if (self->isRunning()) self->onCaptured(succeeded);
      },
      CameraLayer::kScreenshotFile);
}

void RoomLayer::onCaptured(bool succeeded) {
  CameraLayer* panel = succeeded ? CameraLayer::create() : nullptr;
  if (!panel) {
    buttonsEnabled = true;
    return;
  }
  panel->setDelegate(this);
  addChild(panel);
}

void RoomLayer::onGravityButton() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() <= 14) return;
  const bool on = !data->getGravityFlg();
  data->setGravityFlg(on);
  AudioManager::getInstance()->playSe(on ? AudioManager::SE_01 : AudioManager::SE_02);
  if (auto* button = dynamic_cast<engine::Button*>(getChildByTag(kGravityButtonTag)))
    button->loadTextureNormal(gravityPicture(on));
  applyGravityFlagToAll();
}

void RoomLayer::cameraLayerClose() { buttonsEnabled = true; }

// --- tutorial step 12 ---------------------------------------------------------------------------

void RoomLayer::showTutorialGuide() {
  NaviLayer* guide = NaviLayer::create();
  if (!guide) return;
  guide->setDelegate(this);
  guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(12));
  addChild(guide);
}

// Closing the texts-12 guide points at the move button, which leads on to the field, and sets 13.
void RoomLayer::naviLayerClose() {
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != 12) return;
  const float W = engine::Director::instance().getVisibleSize().width;
  if (engine::Sprite* pointer = engine::Sprite::create(layoutPath("%s/common/finger_cursol.png"))) {
    pointer->setName("Sprite_Pointer");
    // The tip on the move button's centre, (W x 0.5 + 260, 80) on every shape today.
    placeFingertip(pointer, tutorialPointAtCentre(getChildByName(kMoveButtonName), {W * 0.5f + 260, 80}));
    pointer->setGlobalZOrder(999);
    addChild(pointer);
    pointer->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
  }
  data->setTutoStep(13);
}
