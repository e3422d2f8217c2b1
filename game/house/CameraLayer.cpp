/*
 * Builds a modal panel that shows a saved screenshot and offers to save or share it. init puts the
 * dimming layer under the window, then wireButtons attaches the handlers and showCapture loads the
 * picture. The display and both share buttons take the file's location from screenshotPath, so the
 * path must stay the same for all of them. The picture is read once, during init, so the capture
 * has to be on disk before the panel is created.
 */
#include "house/CameraLayer.h"

#include "audio/AudioManager.h"
#include <velmora/build_settings.h>
#include "engine/button.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "engine/texture.h"
#include "platform/FacebookSupport.h"
#include "platform/PlatformSupport.h"
#include "platform/TwitterSupport.h"
#include "resources/ResourcesManager.h"

namespace {
// Gives null for a missing root, and the callers skip a null button, so one absent from the layout
// is left unwired without failing init.
engine::Button* buttonAt(engine::Node* root, const char* path) {
  return root ? root->find<engine::Button>(path) : nullptr;
}
}  // namespace

CameraLayer* CameraLayer::create() { return engine::create<CameraLayer>(); }

std::string CameraLayer::screenshotPath() { return engine::Files::instance().getWritablePath() + kScreenshotFile; }

std::string CameraLayer::shareText() {
  return std::string("わたしのおうちにねこ達が遊びに来ています\n【Velmora】\nDL（iOS/Android）\n") +
         velmora::build::kShareLinkIos + "\n" + velmora::build::kShareLinkAndroid;
}

// Creation, in four steps: the dimmed backdrop, the window, its buttons, the capture.
bool CameraLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));

  const std::string dir = ResourcesManager::sharedManager()->getCsbFilePath();
  rootNode = engine::LayoutReader::createNode(dir + "/room/CameraNode.csb");
  // showCapture uses rootNode unchecked, so init has to stop here when the layout cannot be
  // loaded.
  if (!rootNode) return false;
  // The size is set before Layout::apply so that the layout is worked out on the visible area.
  rootNode->setContentSize(visible);
  engine::Layout::apply(rootNode.get());
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  addChild(rootNode.get());

  wireButtons();
  showCapture();
  return true;
}

void CameraLayer::wireButtons() {
  if (engine::Button* b = buttonAt(rootNode.get(), "Sprite_Win/Button_Close"))
    b->addClickEventListener([this](engine::Button*) {
      AudioManager::getInstance()->playSe(AudioManager::SE_02);
      if (delegate) delegate->cameraLayerClose();
      // Removal comes last because it may release the panel, after which no member may be used.
      removeFromParent();
    });
  if (engine::Button* b = buttonAt(rootNode.get(), "Sprite_Win/Button_Save"))
    b->addClickEventListener([](engine::Button*) {
      AudioManager::getInstance()->playSe(AudioManager::SE_01);
      brask::plugin::PlatformSupport::screenShot();
    });
  if (engine::Button* b = buttonAt(rootNode.get(), "Sprite_Win/Button_Facebook"))
    b->addClickEventListener([](engine::Button*) {
      AudioManager::getInstance()->playSe(AudioManager::SE_01);
      // The temporary strings behind both pointers live only until this statement ends.
      brask::plugin::FacebookSupport::openFacebookDialog(shareText().c_str(), screenshotPath().c_str());
    });
  if (engine::Button* b = buttonAt(rootNode.get(), "Sprite_Win/Button_Twitter"))
    b->addClickEventListener([](engine::Button*) {
      AudioManager::getInstance()->playSe(AudioManager::SE_01);
      brask::plugin::TwitterSupport::openTweetDialog(shareText().c_str(), screenshotPath().c_str());
    });
}

// The capture, read afresh (an earlier capture may still be cached under the same path), shown
// 352 points high; without a readable file the frame keeps its layout picture.
void CameraLayer::showCapture() {
  auto* frame = rootNode->find<engine::Sprite>("Sprite_Win/Sprite_Camera");
  if (!frame) return;
  const std::string path = screenshotPath();
  engine::TextureCache::instance().removeTextureForKey(path);
  engine::Sprite* capture = engine::Sprite::create(path);
  if (!capture || !capture->getTexture()) return;
  frame->setTexture(capture->getTexture());
  const float height = frame->getContentSize().height;
  // One factor scales both sides, so the proportions hold: a height of 704 gives 0.5. The test
  // keeps a zero height out of the division.
  if (height > 0) frame->setScale(kPictureHeight / height);
}
