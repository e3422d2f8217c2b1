/*
 * Shows the player's owned furniture as pages of pictures and turns a touch on one into a report
 * to the delegate. init loads the window, onEnter adds the list to it, and setFurnitureData fills
 * the pages from the current furnitureType, so a type set later needs another call to
 * setFurnitureData. touchEvent walks the same owned ids and finds each picture by its tag, which
 * is the id. Closing runs through the timeline: the button starts an animation, and its "close"
 * event reports and removes the panel.
 */
#include "house/FurnitureLayer.h"

#include <cstdio>
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "resources/ResourcesManager.h"

namespace {

// A page of five pictures, and the band above the list's position that takes touches.
constexpr float kPageWidth = 600, kPageHeight = 160;
constexpr int kTouchBandHeight = 160;
constexpr int kTouchBandOffsetY = 80;
// Five pieces lie centred on x = 0: -240, -120, 0, 120 and 240.
constexpr float kPieceSpacing = 120, kFirstPieceX = -240, kPieceY = 100;
constexpr float kArrowY = 100;

// The pattern must hold exactly one %s, for the layout folder. A result longer than 159 characters
// is cut off.
std::string layoutPath(const char* pattern) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str());
  return buf;
}

// Ids are padded to two digits: 7 gives "csb2/room_obj/s/07.png".
std::string smallPicture(int id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "csb2/room_obj/s/%02d.png", id);
  return buf;
}

// A copy: the house's selection may not change the list, but the walk must not depend on it.
std::vector<std::int32_t> ownedPieces(int type) {
  // find is used rather than operator[], so asking for a type without pieces gives an empty list
  // and adds no entry to GameData.
  const auto& owned = GameData::getInstance()->furniture;
  auto it = owned.find(type);
  return it == owned.end() ? std::vector<std::int32_t>{} : it->second;
}

}  // namespace

FurnitureLayer* FurnitureLayer::create() { return engine::create<FurnitureLayer>(); }

// Creation: the window at the bottom centre, its opening animation, and its close button.
bool FurnitureLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const std::string path = layoutPath("%s/room/FurnitureNode.csb");
  rootNode = engine::LayoutReader::createNode(path);
  if (!rootNode) return false;
  rootNode->setPosition(visible.width * 0.5f, 0);
  addChild(rootNode.get());
  timeline = engine::LayoutReader::createTimeline(path);
  if (timeline) {
    rootNode->runAction(timeline.get());
    // This callback serves the opening and the closing animation alike; onFrameEvent ignores every
    // event but "close".
    timeline->setFrameEventCallback([this](const std::string& event, engine::Node*) { onFrameEvent(event); });
    timeline->play("animation0", false);
  }
  if (auto* close = dynamic_cast<engine::Button*>(rootNode->findByPath("Sprite_Win/Button_Close")))
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
  return true;
}

engine::Node* FurnitureLayer::getWindow() const {
  return rootNode ? rootNode->getChildByName("Sprite_Win") : nullptr;
}

// The list is looked up by tag at each call, so the result is null until onEnter has added it.
LoopScrollLayer* FurnitureLayer::getList() const {
  engine::Node* window = getWindow();
  return window ? dynamic_cast<LoopScrollLayer*>(window->getChildByTag(kListTag)) : nullptr;
}

// Entering: the list in the window, then its pages.
void FurnitureLayer::onEnter() {
  engine::Layer::onEnter();
  engine::Node* window = getWindow();
  // On a later entry the existing list is kept and only its pages are rebuilt, so there are never
  // two lists under one tag.
  if (window && !getList()) {
    const int W = static_cast<int>(engine::Director::instance().getVisibleSize().width);
    LoopScrollLayer* list = LoopScrollLayer::create();
    list->setTag(kListTag);
    list->setObjectsWidth(W);
    list->setDelegate(this);
    list->setCheckTouchRectSize(W, kTouchBandHeight);
    list->setCheckTouchRectOffset(0, kTouchBandOffsetY);
    list->setPosition(static_cast<float>(W) * 0.5f, 0);
    window->addChild(list);
  }
  setFurnitureData();
  scheduleUpdate();
}

void FurnitureLayer::setFurnitureData() {
  LoopScrollLayer* list = getList();
  if (!list) return;
  // Starting from an empty list lets this run again after a change of type without mixing the old
  // pages in.
  list->clearAllObjects();
  engine::Layer* page = nullptr;
  int k = 0;
  // Twelve pieces make pages of 5, 5 and 2: the first two are entered inside the loop, the last
  // one after it.
  for (std::int32_t id : ownedPieces(furnitureType)) {
    if (k == 0) {
      page = engine::Layer::create();
      page->setContentSize({kPageWidth, kPageHeight});
    }
    if (engine::Sprite* picture = engine::Sprite::create(smallPicture(id))) {
      picture->setPosition(static_cast<float>(k) * kPieceSpacing + kFirstPieceX, kPieceY);
      picture->setTag(id);
      page->addChild(picture);
    }
    // The count advances even when a picture could not be created, so that piece leaves a gap and
    // the others keep their places.
    if (++k == kPiecesPerPage) {
      list->Entry(page);
      page = nullptr;
      k = 0;
    }
  }
  // A partly filled page is still open here. When the count is a multiple of five, page is null
  // and no empty page is added.
  if (page) list->Entry(page);

  // The window cannot be null at this point, since getList found the list inside it.
  engine::Node* window = getWindow();
  // Old arrows go first; otherwise each rebuild would add another pair, and a list shrunk to one
  // page would keep them.
  window->removeChildByTag(kLeftArrowTag);
  window->removeChildByTag(kRightArrowTag);
  if (list->getObjectsCount() >= 2) addPageArrows(window);
}

// With two pages or more, arrows at both sides of the window tell that the list goes on.
void FurnitureLayer::addPageArrows(engine::Node* window) {
  if (engine::Sprite* left = engine::Sprite::create(layoutPath("%s/common/left_cursol.png"))) {
    left->setAnchorPoint({0, 0.5f});
    left->setPosition(0, kArrowY);
    left->setTag(kLeftArrowTag);
    window->addChild(left);
  }
  if (engine::Sprite* right = engine::Sprite::create(layoutPath("%s/common/right_cursol.png"))) {
    right->setAnchorPoint({1, 0.5f});
    right->setPosition(window->getContentSize().width, kArrowY);
    right->setTag(kRightArrowTag);
    window->addChild(right);
  }
}

// A touch's beginning on a picture of the current page chooses that piece; moves, ends and
// cancels do nothing.
void FurnitureLayer::touchEvent(LoopScrollLayer* list, engine::Touch* touch, int type) {
  if (viewMode || type != 0) return;
  engine::Node* page = list->getObjects(list->getCurrentIndex());
  if (!page) return;
  // Bounding boxes are in the coordinates of the pictures' parent, so the touch is converted to
  // the page's space.
  const engine::Vec2 p = page->convertToNodeSpace(touch->getLocation());
  for (std::int32_t id : ownedPieces(furnitureType)) {
    engine::Node* picture = page->getChildByTag(id);
    // Ids on other pages have no child here and are skipped. The walk goes on after a hit, so
    // overlapping pictures under the finger are each reported.
    if (!picture || !picture->getBoundingBox().containsPoint(p)) continue;
    AudioManager::getInstance()->playSe(AudioManager::SE_05);
    if (delegate) delegate->furnitureLayerSelect(furnitureType, id);
  }
}

void FurnitureLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  // Nothing is removed yet: the panel stays until this animation raises its "close" event.
  if (timeline) timeline->play("animation1", false);
}

void FurnitureLayer::onFrameEvent(const std::string& frame) {
  if (frame != "close") return;
  engine::RefPtr<FurnitureLayer> self(this);  // alive through the report
  if (delegate) delegate->furnitureLayerClose();
  removeFromParentAndCleanup(true);
}
