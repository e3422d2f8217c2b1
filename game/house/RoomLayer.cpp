// Building the house, entering it, the end of its entry, leaving it, and its touch listener.
#include "house/RoomLayer.h"
#include "widgets/WipeAction.h"

#include <array>
#include <cstdio>
#include <vector>

#include "app/GameScene.h"
#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/atlas.h"
#include "engine/director.h"
#include "engine/layout.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "platform/AdfurikunSupport.h"
#include "resources/ResourcesManager.h"

RoomLayer* RoomLayer::create() { return engine::create<RoomLayer>(); }

RoomLayer::RoomLayer()
    : fieldSceneMaker([]() -> engine::Scene* { return GameScene::create(); }),
      furniturePanelMaker([] { return FurnitureLayer::create(); }),
      headerMenu({.screen = this}) {}

RoomLayer::~RoomLayer() {
  for (auto& [tag, visitor] : visitors) delete visitor;
}

bool RoomLayer::init() {
  if (!engine::Layer::init()) return false;
  buildScreen();
  return rootNode && headerNode;
}

std::string RoomLayer::layoutPath(const char* pattern) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str());
  return buf;
}

std::string RoomLayer::layoutPath(const char* pattern, int number) const {
  char buf[256];
  std::snprintf(buf, sizeof buf, pattern, ResourcesManager::sharedManager()->getCsbFilePath().c_str(), number);
  return buf;
}

engine::PhysicsWorld* RoomLayer::world() const { return engine::PhysicsWorld::of(this); }

// Building the screen, in five steps.
void RoomLayer::buildScreen() {
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height;

  // 1. The atlas of the header's and the buttons' frames.
  engine::loadAtlas(layoutPath("%s/main/MainPlist.plist"));

  // 2. The room, laid out on the visible size.
  rootNode = engine::LayoutReader::createNode(layoutPath("%s/room/RoomLayer.csb"));
  if (!rootNode) return;
  rootNode->setContentSize(visible);
  engine::Layout::apply(rootNode.get());
  addChild(rootNode.get(), kRoomZ);

  // 3. The header at the top centre.
  headerNode = engine::LayoutReader::createNode(layoutPath("%s/main/HeaderNode.csb"));
  if (!headerNode) return;
  headerNode->setPosition(W * 0.5f, H);
  addChild(headerNode.get());

  // 4. The opening wipe, closed.
  wipeSprite = engine::Sprite::create(layoutPath("%s/common/wipe07.png"));
  if (wipeSprite) {
    wipeSprite->setPosition(W * 0.5f, H * 0.5f);
    addChild(wipeSprite.get());
  }

  // 5. No ranking in this game; the house's music.
  if (engine::Node* ranking = headerNode->getChildByName("Button_Ranking")) ranking->setVisible(false);
  AudioManager::getInstance()->playBgm(AudioManager::BGM_HOUSE, true);
}

// Entering, in four steps.
void RoomLayer::onEnter() {
  engine::Layer::onEnter();
  entryFinished = false;
  runOpeningWipe();

  auto& accelerometer = engine::Director::instance().getAccelerometer();
  accelerometer.setEnabled(true);
  if (tiltListener) accelerometer.removeListener(tiltListener.get());
  tiltListener = engine::AccelerationListener::create([this](const engine::Acceleration& a) { onAcceleration(a); });
  accelerometer.addListener(tiltListener.get(), this);

  drawVisitors();
  if (GameData::getInstance()->getTutoStep() == 12) showTutorialGuide();
}

// Seven delays of wipeFrameDelay; after each of the first six the wipe opens one picture further
// (wipe06 … wipe01); after the seventh it goes.
void RoomLayer::runOpeningWipe() {
  if (!wipeSprite) return;
  runAction(createWipeAction(WipeDirection::Opening, wipeSprite, wipeFrameDelay, [this] {
    if (!wipeSprite) return;
    wipeSprite->removeFromParent();
    wipeSprite.reset();
  }));
}

// The end of the entry, once per entry, in nine steps.
void RoomLayer::onEnterTransitionDidFinish() {
  engine::Layer::onEnterTransitionDidFinish();
  if (entryFinished || engine::Director::instance().isInTransition()) return;
  entryFinished = true;
  addScreenEdges();
  showFurniture();
  registerTouchListener();
  headerMenu.wire(headerNode.get());
  addButtons();
  if (GameData::getInstance()->getTutoStep() > 14) brask::plugin::AdfurikunSupport::showIntersAdView();
  scheduleUpdate();
}

// Four static polygons whose inner sides lie kEdgeInset inside the visible area, the floor's at
// kFloorTop above the bottom buttons.
void RoomLayer::addScreenEdges() {
  engine::PhysicsWorld* physics = world();
  if (!physics) return;
  const engine::Size visible = engine::Director::instance().getVisibleSize();
  const float W = visible.width, H = visible.height, in = kEdgeInset, floor = kFloorTop;
  using V = engine::Vec2;
  const std::array<std::array<V, 4>, 4> edges = {{
      {{V(-1000, H - in), V(-1000, H + 1000), V(W + 1000, H + 1000), V(W + 1000, H - in)}},  // top
      {{V(-1000, -1000), V(-1000, floor), V(W + 1000, floor), V(W + 1000, -1000)}},          // floor
      {{V(-1000, -1000), V(-1000, H + 1000), V(in, H + 1000), V(in, -1000)}},                // left
      {{V(W - in, -1000), V(W - in, H + 1000), V(W + 1000, H + 1000), V(W + 1000, -1000)}},  // right
  }};
  engine::BodyDef def;
  def.dynamic = false;
  def.density = 1.0f;
  def.restitution = 0.1f;
  def.friction = 0.1f;
  for (const auto& vertices : edges) {
    engine::Node* edge = engine::Node::create();
    edge->setName(kEdgeNodeName);
    edge->setAnchorPoint({0.5f, 0.5f});
    edge->setPosition(0, 0);
    physics->addPolygon(edge, vertices, def);
    addChild(edge);
  }
}

void RoomLayer::onExit() {
  auto& director = engine::Director::instance();
  if (touchListener) director.getTouchDispatcher().removeListener(touchListener.get());
  if (tiltListener) director.getAccelerometer().removeListener(tiltListener.get());
  engine::Layer::onExit();
}

// --- touches --------------------------------------------------------------------------------------

void RoomLayer::registerTouchListener() {
  auto& dispatcher = engine::Director::instance().getTouchDispatcher();
  if (touchListener) dispatcher.removeListener(touchListener.get());
  touchListener = engine::TouchListener::create();
  touchListener->onTouchBegan = [this](engine::Touch* touch) { return onTouchBegan(touch); };
  touchListener->onTouchMoved = [this](engine::Touch* touch) { onTouchMoved(touch); };
  touchListener->onTouchEnded = [this](engine::Touch* touch) { onTouchEnded(touch); };
  touchListener->onTouchCancelled = [this](engine::Touch* touch) { onTouchEnded(touch); };
  dispatcher.addListenerWithSceneGraphPriority(touchListener.get(), this);
}

// A visitor under the finger is taken (of overlapping ones, the highest tag); a piece of furniture
// under it arms the long press, whether or not a visitor was taken. While a piece is edited every
// touch is the piece's: a visitor standing over it is not taken.
bool RoomLayer::onTouchBegan(engine::Touch* touch) {
  if (editMode) return true;
  const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
  for (const auto& [tag, visitor] : visitors) {
    if (visitor->sprite->getBoundingBox().containsPoint(p)) {
      dragging = true;
      draggedTag = tag;
    }
  }
  armLongPress(touch);
  return true;
}

void RoomLayer::onTouchMoved(engine::Touch* touch) {
  const engine::Vec2 p = convertToNodeSpace(touch->getLocation());
  if (dragging) {
    if (auto it = visitors.find(draggedTag); it != visitors.end()) it->second->sprite->setPosition(p);
    longPressArmed = false;
  } else if (editMode) {
    GameData* data = GameData::getInstance();
    if (editType == 3) data->setChestPos(p);
    if (editType == 4) data->setAttachmentPos(p);
    if (editType == 5) data->setTablePos(p);
    pieceMoved = editType >= 3;
  }
}

// The end of a drag that moved the edited piece saves its new place at once: a kill while the
// panel is still open keeps the place the player saw.
void RoomLayer::onTouchEnded(engine::Touch*) {
  dragging = false;
  longPressArmed = false;
  if (!pieceMoved) return;
  pieceMoved = false;
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() > 14) data->save_db();
}
