#include "panels/SeedLayer.h"

#include <cstdio>
#include <string>
#include <vector>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/label.h"
#include "engine/layout.h"
#include "engine/sprite.h"
#include "resources/ResourcesManager.h"

namespace {

constexpr int kFirstSeedKind = 1;
constexpr int kLastSeedKind = GameData::kSeedKinds;
// A page of five entries, and the band of the window that the list takes touches in.
constexpr float kPageWidth = 600, kPageHeight = 160;
constexpr int kTouchBandHeight = 160;
constexpr int kTouchBandOffsetY = 80;
// The five entries of a page stand at x = -240, -120, 0, 120 and 240, so the page is centred on x
// = 0.
constexpr float kEntrySpacing = 120, kFirstEntryX = -240, kEntryY = 100;
constexpr float kArrowY = 80;
constexpr float kChosenScale = 1.1f;

// Puts the content directory into the pattern's %s and the number into its %d, if it has one;
// snprintf ignores a surplus argument, so patterns without a number work too. A path over 159
// bytes is cut off.
std::string contentPath(const char* pattern, int number = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return buf;
}

std::string countText(int count) { return "x" + std::to_string(count); }

std::vector<int> kindsInStock() {
  std::vector<int> kinds;
  GameData* data = GameData::getInstance();
  for (int kind = kFirstSeedKind; kind <= kLastSeedKind; ++kind)
    if (data->getSeedNum(kind) > 0) kinds.push_back(kind);
  return kinds;
}

// The seed picture of a kind: its atlas frame, or the loose picture where the atlas is not loaded.
void showSeedPicture(engine::Node* entry, int kind) {
  auto* picture = dynamic_cast<engine::Sprite*>(entry->getChildByName("Sprite_Seed"));
  if (!picture) return;
  if (engine::SpriteFrame* frame =
          engine::resolvePicture(contentPath("%s/seed/seed_%02d.png", kind), engine::PictureSource::File))
    picture->setSpriteFrame(frame);
}

void showCount(engine::Node* entry, int count) {
  if (auto* text = dynamic_cast<engine::Label*>(entry->getChildByName("Text_Num"))) text->setString(countText(count));
}

}  // namespace

SeedLayer* SeedLayer::create() { return engine::create<SeedLayer>(); }

// Creation: the window at the bottom centre, its opening animation, and its close button.
bool SeedLayer::init() {
  if (!engine::Layer::init()) return false;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const std::string path = contentPath("%s/seed/SeedWinNode.csb");
  rootNode = engine::LayoutReader::createNode(path);
  if (!rootNode) return false;
  rootNode->setPosition(visible.width * 0.5f, 0);
  addChild(rootNode.get());
  timeline = engine::LayoutReader::createTimeline(path);
  if (timeline) {
    rootNode->runAction(timeline.get());
    timeline->setFrameEventCallback([this](const std::string& event, engine::Node*) { onFrameEvent(event); });
    timeline->play("animation0", false);
  }
  if (auto* close = dynamic_cast<engine::Button*>(rootNode->findByPath("Sprite_Win/Button_Close"))) {
    close->addClickEventListener([this](engine::Button*) { onCloseButton(); });
    // It sits in the window's corner, over the list's last entry: drawn and touched before it.
    close->setLocalZOrder(1);
  }
  return true;
}

engine::Node* SeedLayer::getWindow() const { return rootNode ? rootNode->getChildByName("Sprite_Win") : nullptr; }

LoopScrollLayer* SeedLayer::getList() const {
  engine::Node* window = getWindow();
  return window ? dynamic_cast<LoopScrollLayer*>(window->getChildByTag(kListTag)) : nullptr;
}

// The window's bounding box is in the coordinates of its parent, so the point is converted to the
// root node's space, not the window's own.
bool SeedLayer::isOnWindow(engine::Vec2 worldPoint) const {
  engine::Node* window = getWindow();
  return window && window->getBoundingBox().containsPoint(rootNode->convertToNodeSpace(worldPoint));
}

// Entering: the list in the window, its pages, and the per-frame refresh.
void SeedLayer::onEnter() {
  engine::Layer::onEnter();
  engine::Node* window = getWindow();
  // Entering again keeps the existing list and only refills it.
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
  setSeedData();
  scheduleUpdate();
}

void SeedLayer::setSeedData() {
  engine::Node* window = getWindow();
  LoopScrollLayer* list = getList();
  if (!list) return;
  list->clearAllObjects();

  GameData* data = GameData::getInstance();
  engine::Layer* page = nullptr;
  // The place on the current page, back to 0 once a full page is handed to the list. With seven
  // kinds, five fill the first page and two go to x = -240 and -120 on a second, added after the
  // loop. Exactly five kinds leave page null there, so no empty page follows.
  int i = 0;
  for (int kind : kindsInStock()) {
    if (i == 0) {
      page = engine::Layer::create();
      page->setContentSize({kPageWidth, kPageHeight});
    }
    engine::Node* entry = engine::LayoutReader::createNode(contentPath("%s/seed/SeedNode.csb"));
    if (!entry) return;
    entry->setPosition(static_cast<float>(i) * kEntrySpacing + kFirstEntryX, kEntryY);
    entry->setTag(kind);
    page->addChild(entry);
    showSeedPicture(entry, kind);
    showCount(entry, data->getSeedNum(kind));
    if (++i == kEntriesPerPage) {
      list->Entry(page);
      page = nullptr;
      i = 0;
    }
  }
  if (page) list->Entry(page);

  // Rebuilds repeat while the panel is open, so the old arrows go first; otherwise they would pile
  // up, or stay behind when only one page is left.
  window->removeChildByTag(kLeftArrowTag);
  window->removeChildByTag(kRightArrowTag);
  if (list->getObjectsCount() >= 2) addPageArrows(window);
}

void SeedLayer::addPageArrows(engine::Node* window) {
  if (engine::Sprite* left = engine::Sprite::create(contentPath("%s/common/left_cursol.png"))) {
    left->setAnchorPoint({0, 0.5f});
    left->setPosition(0, kArrowY);
    left->setTag(kLeftArrowTag);
    window->addChild(left);
  }
  if (engine::Sprite* right = engine::Sprite::create(contentPath("%s/common/right_cursol.png"))) {
    right->setAnchorPoint({1, 0.5f});
    right->setPosition(window->getContentSize().width, kArrowY);
    right->setTag(kRightArrowTag);
    window->addChild(right);
  }
}

// The entry of a kind on the current page; with exactly two pages also on the other one, since
// both are on screen while the list glides between them.
engine::Node* SeedLayer::findEntry(LoopScrollLayer* list, engine::Node* page, int kind) const {
  if (engine::Node* entry = page->getChildByTag(kind)) return entry;
  // Ten kinds at five to a page make two pages at most. With a third, kinds off the current page
  // would be reported as missing here, and update would rebuild the list every frame.
  if (list->getObjectsCount() != 2) return nullptr;
  engine::Node* other = list->getObjects(list->getCurrentIndex() != 0 ? 0 : 1);
  return other ? other->getChildByTag(kind) : nullptr;
}

// Every frame: the counts, the chosen seed's highlight, and a rebuild when a kind appeared in or
// vanished from the stock.
void SeedLayer::update(float) {
  LoopScrollLayer* list = getList();
  if (!list) return;
  GameData* data = GameData::getInstance();
  engine::Node* page = list->getObjects(list->getCurrentIndex());
  // An empty stock leaves the list without pages; the panel waits here until a kind is held.
  if (!page) {
    if (!kindsInStock().empty()) setSeedData();
    return;
  }
  for (int kind = kFirstSeedKind; kind <= kLastSeedKind; ++kind) {
    engine::Node* entry = findEntry(list, page, kind);
    const int count = data->getSeedNum(kind);
    // Stock and entry must agree: a count of 3 without an entry, or an entry with a count of 0,
    // triggers the rebuild. The loop ends there because page and entry belong to the list contents
    // just cleared.
    if ((count > 0) != (entry != nullptr)) {
      setSeedData();
      return;
    }
    if (!entry) continue;
    if (!viewMode)
      if (engine::Node* picture = entry->getChildByName("Sprite_Seed"))
        picture->setScale(kind == nowSeedId ? kChosenScale : 1.0f);
    showCount(entry, count);
  }
}

// Here kind is the stage of the touch, not a seed kind: 0 tries to pick a seed, 1 checks whether
// the finger has left the window.
void SeedLayer::touchEvent(LoopScrollLayer* list, engine::Touch* touch, int kind) {
  if (viewMode) return;
  if (kind == 0) {
    if (engine::Node* page = list->getObjects(list->getCurrentIndex())) pickSeedAt(touch, page);
  } else if (kind == 1) {
    if (!isOnWindow(touch->getLocation())) handFingerOver(touch);
  }
}

void SeedLayer::pickSeedAt(engine::Touch* touch, engine::Node* page) {
  // The held kinds are collected before the loop, so a delegate that changes the counts does not
  // disturb it. Kinds on the other page have no entry here and are skipped.
  for (int kind : kindsInStock()) {
    engine::Node* entry = page->getChildByTag(kind);
    engine::Node* picture = entry ? entry->getChildByName("Sprite_Seed") : nullptr;
    if (!picture || !picture->getBoundingBox().containsPoint(entry->convertToNodeSpace(touch->getLocation())))
      continue;
    AudioManager::getInstance()->playSe(AudioManager::SE_05);
    nowSeedId = kind;
    if (delegate) delegate->seedLayerSelect(kind);
  }
}

// The finger left the window: every listener sees it lift and come down again where it is now,
// so the screen below takes it over.
void SeedLayer::handFingerOver(engine::Touch* touch) {
  const int id = touch->getId();
  const engine::Vec2 where = touch->getLocation();
  // Holds the panel while the listeners run, since one of them may remove it. Ended goes before
  // Began so that the old touch is over when the fresh one starts under the same id.
  engine::RefPtr<SeedLayer> self(this);
  auto& dispatcher = engine::Director::instance().getTouchDispatcher();
  dispatcher.dispatch(engine::TouchPhase::Ended, id, where);
  dispatcher.dispatch(engine::TouchPhase::Began, id, where);
}

void SeedLayer::onCloseButton() {
  AudioManager::getInstance()->playSe(AudioManager::SE_02);
  if (timeline) timeline->play("animation1", false);
}

void SeedLayer::onFrameEvent(const std::string& frame) {
  if (frame != "close") return;
  engine::RefPtr<SeedLayer> self(this);  // alive through the report, which may remove the opener
  if (delegate) delegate->seedLayerClose();
  removeFromParentAndCleanup(true);
}
