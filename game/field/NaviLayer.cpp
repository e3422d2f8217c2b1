#include "field/NaviLayer.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

// The character's resting place in the layout (its entrance ends there) and how far the idle loop
// lifts it; the bubble rides on the character.
constexpr engine::Vec2 kCharacterRest{-190, 300};
constexpr float kIdleLift = 8;
// Making room for what a page talks about: the guide keeps this far from it where it can, stays
// below the header if it can (else it may cover the header too), and shrinks step by step where
// no band is tall enough.
constexpr float kAreaGap = 8;
constexpr float kHeaderHeight = 110;
constexpr float kScales[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.65f};

// The character and its bubble at rest, in the root node's space.
engine::Rect restBox(engine::Node* root) {
  engine::Node* character = root ? root->getChildByName("Sprite_Navi") : nullptr;
  if (!character) return {};
  const engine::Size size = character->getContentSize();
  const engine::Vec2 corner(kCharacterRest.x - size.width * 0.5f, kCharacterRest.y - size.height * 0.5f);
  float minX = corner.x, minY = corner.y, maxX = corner.x + size.width,
        maxY = corner.y + size.height + kIdleLift;
  if (engine::Node* bubble = character->getChildByName("Sprite_Win")) {
    // At full size, as it rests (the entrance grows it from nothing).
    const engine::Size bs = bubble->getContentSize();
    const engine::Vec2 anchor = bubble->getAnchorPoint();
    const engine::Rect b(bubble->getPositionX() - bs.width * anchor.x,
                         bubble->getPositionY() - bs.height * anchor.y, bs.width, bs.height);
    minX = std::min(minX, corner.x + b.minX());
    maxX = std::max(maxX, corner.x + b.maxX());
    minY = std::min(minY, corner.y + b.minY());
    maxY = std::max(maxY, corner.y + b.maxY() + kIdleLift);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

// Where the guide's root stands (its height) and how large, so that the guide leaves `area` in
// view: the largest size at which it fits beside the area, and of those the place nearest the usual
// one, first below the header, then anywhere on the screen. Where nothing fits, the place that
// covers the least of the area.
struct GuidePlace {
  float y;
  float scale;
};

GuidePlace placeClearOf(const engine::Rect& local, const engine::Rect& area, float H, float usualY) {
  GuidePlace best{usualY, 1.0f};
  float leastCovered = -1;
  for (float scale : kScales) {
    const float bottom = local.minY() * scale, top = local.maxY() * scale;
    for (float ceiling : {H - kHeaderHeight, H}) {
      if (top - bottom > ceiling) continue;
      float candidates[] = {usualY, area.minY() - kAreaGap - top, area.maxY() + kAreaGap - bottom};
      std::sort(std::begin(candidates) + 1, std::end(candidates),
                [usualY](float a, float b) { return std::abs(a - usualY) < std::abs(b - usualY); });
      for (float y : candidates) {
        y = std::clamp(y, -bottom, ceiling - top);
        const float covered =
            std::max(0.0f, std::min(y + top, area.maxY()) - std::max(y + bottom, area.minY()));
        if (covered <= 0) return {y, scale};
        if (leastCovered < 0 || covered < leastCovered) {
          leastCovered = covered;
          best = {y, scale};
        }
      }
    }
  }
  return best;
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

void NaviLayer::setPageAreas(std::vector<engine::Rect> areas) { pageAreas = std::move(areas); }

engine::Rect NaviLayer::getGuideBox() const {
  if (!rootNode) return {};
  return rootNode->getNodeToWorldTransform().applyToRect(restBox(rootNode.get()));
}

// Before each page: out of the way of the area that page talks about.
void NaviLayer::placeForPage() {
  if (pageAreas.empty() || !rootNode || pagesShown == 0) return;
  const engine::Rect area = pageAreas[std::min(pagesShown, pageAreas.size()) - 1];
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const GuidePlace place =
      placeClearOf(restBox(rootNode.get()), area, visible.height, -bubbleDrop(visible.height));
  rootNode->setPosition(visible.width * 0.5f, place.y);
  rootNode->setScale(place.scale);
}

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
  ++pagesShown;
  placeForPage();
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
