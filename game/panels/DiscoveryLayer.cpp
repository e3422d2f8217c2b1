#include "panels/DiscoveryLayer.h"

#include <algorithm>
#include <cstdio>

#include <velmora/build_settings.h>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/capture.h"
#include "engine/director.h"
#include "engine/files.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "platform/FacebookSupport.h"
#include "platform/TwitterSupport.h"
#include "resources/ResourcesManager.h"

namespace {
bool tutorialComplete() { return GameData::getInstance()->getTutoStep() > 14; }
// The announcement's height, banner to back button with a margin: screens shorter than this (a
// 3:4 screen is 854 points high at 640 wide) see it a little smaller.
constexpr float kAnnouncementHeight = 940;
}  // namespace

DiscoveryLayer* DiscoveryLayer::create() { return engine::create<DiscoveryLayer>(); }

std::string DiscoveryLayer::layoutPath(const char* pattern) const {
  char buf[128];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str());
  return buf;
}

// Creation: the dimming cover, the layout with its announcement, and the buttons.
bool DiscoveryLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  addChild(engine::ColorLayer::create({0, 0, 0, 127}, visible.width, visible.height));
  const std::string path = layoutPath("%s/new/NewNode.csb");
  rootNode = engine::LayoutReader::createNode(path);
  if (!rootNode) return false;  // logged by the reader; a modal panel without its window could never close
  timeline = engine::LayoutReader::createTimeline(path);
  if (timeline) rootNode->runAction(timeline.get());
  rootNode->setPosition(visible.width * 0.5f, visible.height * 0.5f);
  rootNode->setScale(std::min(1.0f, visible.height / kAnnouncementHeight));
  addChild(rootNode.get());
  if (timeline) {
    timeline->setFrameEventCallback([this](const std::string& event, engine::Node*) { onFrameEvent(event); });
    timeline->play("animation0", false);
  }
  wireButtons();
  return true;
}

void DiscoveryLayer::wireButtons() {
  auto wire = [this](const char* name, auto handler) {
    if (auto* button = dynamic_cast<engine::Button*>(rootNode->getChildByName(name)))
      button->addClickEventListener([this, handler](engine::Button*) { handler(this); });
  };
  wire("Button_Back", [](DiscoveryLayer* self) { self->onBackButton(); });
  wire("Button_Facebook", [](DiscoveryLayer* self) { self->onShareButton(ShareTarget::Facebook); });
  wire("Button_Twitter", [](DiscoveryLayer* self) { self->onShareButton(ShareTarget::Twitter); });
}

// Entering: the unit's picture, number, name and explanation, and the swallowing listener.
void DiscoveryLayer::onEnter() {
  engine::ModalLayer::onEnter();
  if (rootNode) {
    char picture[128];
    std::snprintf(picture, sizeof picture, "%s/obj/l/%02d.png",
                  ResourcesManager::sharedManager()->getCsbFilePath().c_str(), growType);
    if (auto* unit = dynamic_cast<engine::Sprite*>(rootNode->getChildByName("Sprite_Unit"))) unit->setTexture(picture);
    // "No." with a full stop, then an ideographic space before the name.
    char name[512];
    std::snprintf(name, sizeof name, "No.%d\u3000%s", growType, unitName.c_str());
    if (auto* text = rootNode->find<engine::Text>("Sprite_Name_Win/Text_Name"))
      text->setString(name);
    if (auto* text = rootNode->find<engine::Text>("Sprite_Info_Win/Text_Info"))
      text->setString(unitExplain);
  }
}

// "logoEnd" ends the announcement: the idle loop, and at step 1 the tutorial's second step.
void DiscoveryLayer::onFrameEvent(const std::string& frameEvent) {
  if (frameEvent != "logoEnd") return;
  if (timeline) timeline->play("animation1", true);
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() != 1) return;
  data->setTutoStep(2);
  if (NaviLayer* guide = NaviLayer::create()) {
    guide->setDelegate(this);
    guide->setNaviText(ResourcesManager::sharedManager()->getTutoTextList(1));
    // The page is about the cat just pulled and its entry in the book: both stay in view.
    engine::Node* unit = rootNode ? rootNode->getChildByName("Sprite_Unit") : nullptr;
    engine::Node* name = rootNode ? rootNode->getChildByName("Sprite_Name_Win") : nullptr;
    if (unit && name)
      guide->setPageAreas({unit->getWorldBoundingBox().unionWith(name->getWorldBoundingBox())});
    addChild(guide);
  }
}

// The guide of step 2 closed: the pointer bobs on the back button.
void DiscoveryLayer::naviLayerClose() {
  if (GameData::getInstance()->getTutoStep() != 2 || !rootNode || pointer) return;
  engine::Node* back = rootNode->getChildByName("Button_Back");
  pointer = engine::Sprite::create(layoutPath("%s/common/finger_cursol.png"));
  if (!back || !pointer) return;
  pointer->setPosition(rootNode->convertToWorldSpace(back->getPosition()));
  pointer->setGlobalZOrder(999);
  pointer->setAnchorPoint({0, 1});
  pointer->runAction(engine::RepeatForever::create(engine::Sequence::create(
      engine::MoveBy::create(1.0f, {0, 10}), engine::MoveBy::create(1.0f, {0, -10}))));
  addChild(pointer.get());
}

// Back: tells the delegate and removes the panel. At tutorial step 1 the announcement has not
// reached "logoEnd" yet, which is what moves the tutorial on; the button waits for it.
void DiscoveryLayer::onBackButton() {
  if (GameData::getInstance()->getTutoStep() == 1) return;
  engine::RefPtr<DiscoveryLayer> self(this);  // alive through the report, which may remove the field
  if (delegate) delegate->discoveryLayerClose();
  removeFromParentAndCleanup(true);
}

// Share: only after the tutorial. The capture reports in a later frame; the panel is kept alive
// for it and only opens the dialog if it is still on screen then.
void DiscoveryLayer::onShareButton(ShareTarget target) {
  if (!tutorialComplete()) return;
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  engine::RefPtr<DiscoveryLayer> self(this);
  engine::captureScreen([self, target](bool succeeded, const std::string&) { self->onCaptured(target, succeeded); },
                        kCaptureFile);
}

void DiscoveryLayer::onCaptured(ShareTarget target, bool succeeded) {
  if (!succeeded || !isRunning()) return;
  const std::string message = shareMessage();
  const std::string image = engine::Files::instance().getWritablePath() + kCaptureFile;
  if (target == ShareTarget::Facebook)
    brask::plugin::FacebookSupport::openFacebookDialog(message.c_str(), image.c_str());
  else
    brask::plugin::TwitterSupport::openTweetDialog(message.c_str(), image.c_str());
}

std::string DiscoveryLayer::shareMessage() {
  return std::string("新種のねこを発見したよ\n【Velmora】\nDL（iOS/Android）\n") + velmora::build::kShareLinkIos + "\n" +
         velmora::build::kShareLinkAndroid;
}
