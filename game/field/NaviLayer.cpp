#include "field/NaviLayer.h"

#include <algorithm>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "engine/text.h"
#include "resources/ResourcesManager.h"

namespace {

std::string naviLayoutPath() { return ResourcesManager::sharedManager()->getCsbFilePath() + "/common/NaviNode.csb"; }

const engine::Color3B kPageBlue{0, 0, 255};
const engine::Color3B kLetterRed{255, 0, 0};

// The guide's bubble reaches this high above the screen's bottom; the field's house button ends
// 210 points below the visible top. On screens too short for both (3:4) the guide stands lower, so
// the bubble keeps clear of the button.
constexpr float kBubbleTop = 675;
constexpr float kHouseButtonBottom = 210;
constexpr float kClearance = 8;

float bubbleDrop(float visibleHeight) {
  return std::max(0.0f, kBubbleTop + kClearance - (visibleHeight - kHouseButtonBottom));
}

}  // namespace

NaviLayer* NaviLayer::create() { return engine::create<NaviLayer>(); }

bool NaviLayer::init() {
  if (!engine::Layer::init()) return false;
  const std::string path = naviLayoutPath();
  rootNode = engine::LayoutReader::createNode(path);
  if (!rootNode) return true;  // the reader has logged the fault; the guide still turns pages
  timeline = engine::LayoutReader::createTimeline(path);
  if (timeline) {
    rootNode->runAction(timeline.get());
    if (GameData::getInstance()->getTutoStep() == 0) {
      // Only the first guide of a new game makes its entrance; it idles once "inEnd" is reached.
      timeline->setFrameEventCallback([this](const std::string& event, engine::Node*) { onFrameEvent(event); });
      timeline->play("animation0", false);
    } else {
      timeline->play("animation1", true);
    }
  }
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  rootNode->setPosition(visible.width * 0.5f, -bubbleDrop(visible.height));
  addChild(rootNode.get());
  if (auto* back = rootNode->find<engine::Button>("Sprite_Navi/Button_Back"))
    back->addClickEventListener([this](engine::Button*) { onBackButton(); });
  return true;
}

void NaviLayer::setNaviText(const std::vector<std::string>& texts) { pages.insert(pages.end(), texts.begin(), texts.end()); }

void NaviLayer::onEnter() {
  engine::Layer::onEnter();
  if (!pages.empty()) {
    showNextPage();
    colorFirstPage();
  }
  touchListener = engine::TouchListener::create();
  touchListener->setSwallowTouches(true);
  touchListener->onTouchBegan = [](engine::Touch*) { return true; };
  touchListener->onTouchEnded = [this](engine::Touch*) { turnPage(); };
  engine::Director::instance().getTouchDispatcher().addListenerWithSceneGraphPriority(touchListener.get(), this);
}

void NaviLayer::showNextPage() {
  std::string page = std::move(pages.back());
  pages.pop_back();
  if (engine::Text* text = naviText()) text->setString(page);
}

// The first page greets in colour: a blue text whose first two letters are red and whose third
// letter faces the other way.
void NaviLayer::colorFirstPage() {
  engine::Text* text = naviText();
  if (!text) return;
  text->setColor(kPageBlue);
  for (int i : {0, 1})
    if (engine::Node* letter = text->getLetter(i)) letter->setColor(kLetterRed);
  if (auto* third = dynamic_cast<engine::Sprite*>(text->getLetter(2))) third->setFlippedX(true);
}

void NaviLayer::onFrameEvent(const std::string& frameEvent) {
  if (frameEvent == "inEnd" && timeline) timeline->play("animation1", true);
}

void NaviLayer::turnPage() {
  if (!pages.empty()) {
    showNextPage();
    return;
  }
  // Keep the guide alive through the report, which may remove or replace the screen around it.
  engine::RefPtr<NaviLayer> self(this);
  if (delegate) delegate->naviLayerClose();
  removeFromParent();
}

// The back button (hidden in the layout) closes the guide like its last page does: a guide that
// vanished without its report would leave the tutorial waiting for a close that never comes.
void NaviLayer::onBackButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_01);
  pages.clear();
  turnPage();
}

engine::Text* NaviLayer::naviText() const {
  if (!rootNode) return nullptr;
  return rootNode->find<engine::Text>("Sprite_Navi/Sprite_Win/Text_Navi");
}

void NaviLayer::onExit() {
  if (touchListener) {
    engine::Director::instance().getTouchDispatcher().removeListener(touchListener.get());
    touchListener.reset();
  }
  engine::Layer::onExit();
}
