// The furniture of the house: the five pieces in use, the bodies of chest, table and attachment,
// the long press that opens furniture editing, the highlight, the furniture panel's reports and
// the editing mode's frame work.
#include <algorithm>
#include <cstdio>

#include "audio/AudioManager.h"
#include "data/GameData.h"
#include "engine/actions.h"
#include "engine/button.h"
#include "engine/director.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/sprite.h"
#include "house/RoomLayer.h"

namespace {

constexpr int kFloor = 1, kWall = 2, kChest = 3, kAttachment = 4, kTable = 5;

// The layout node of each furniture type.
const char* pieceNodeName(int type) {
  switch (type) {
    case kWall: return "Sprite_Wall";
    case kChest: return "Sprite_Chest";
    case kAttachment: return "Sprite_Attachment";
    case kTable: return "Sprite_Table";
    default: return "Sprite_Floor";
  }
}

std::string largePicture(int id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "csb2/room_obj/l/%02d.png", id);
  return buf;
}

engine::BodyDef furnitureBody() {
  engine::BodyDef def;
  def.dynamic = false;
  def.density = 0.1f;
  def.restitution = 0.5f;
  def.friction = 0.5f;
  def.rotationEnabled = false;
  return def;
}

// The stored position of a movable piece.
engine::Vec2 storedPosition(int type) {
  GameData* data = GameData::getInstance();
  if (type == kChest) return data->getChestPos();
  if (type == kAttachment) return data->getAttachmentPos();
  return data->getTablePos();
}

// The header's height: a piece shown higher would be cut by it.
constexpr float kHeaderHeight = 110;

// Where a movable piece shows: its stored position, but below the header and above the screen's
// bottom edge, so that a place chosen on a taller screen (a clock high on the wall at 2:3 or 9:16)
// is not cut on a shorter one (3:4). The stored position is kept as it is.
engine::Vec2 shownPosition(const engine::Node& piece, int type) {
  const engine::Vec2 stored = storedPosition(type);
  const float H = engine::Director::instance().getVisibleSize().height;
  const float half = piece.getContentSize().height * piece.getScaleY() * 0.5f;
  return {stored.x, std::max(half, std::min(stored.y, H - kHeaderHeight - half))};
}

}  // namespace

engine::Sprite* RoomLayer::furniturePiece(int type) const {
  return rootNode ? dynamic_cast<engine::Sprite*>(rootNode->findDescendant(pieceNodeName(type))) : nullptr;
}

// Floor and wall are decoration; chest, table and attachment stand where they were put and
// visitors collide with them.
void RoomLayer::showFurniture() {
  GameData* data = GameData::getInstance();
  if (engine::Sprite* floor = furniturePiece(kFloor)) floor->setTexture(largePicture(data->getFloorId()));
  if (engine::Sprite* wall = furniturePiece(kWall)) wall->setTexture(largePicture(data->getWallId()));
  engine::PhysicsWorld* physics = world();
  const std::pair<int, int> movable[] = {
      {kChest, data->getChestId()}, {kTable, data->getTableId()}, {kAttachment, data->getAttachmentId()}};
  for (const auto& [type, id] : movable) {
    engine::Sprite* piece = furniturePiece(type);
    if (!piece) continue;
    piece->setTexture(largePicture(id));
    piece->setPosition(shownPosition(*piece, type));
    if (physics) physics->addBox(piece, piece->getContentSize(), furnitureBody());
  }
}

// A touch that begins on a piece (outside editing) arms the long press of the first piece hit,
// in this order; after 0.3 s of holding it opens editing unless a drag or the touch's end
// disarmed it meanwhile.
void RoomLayer::armLongPress(engine::Touch* touch) {
  const int order[] = {kChest, kAttachment, kTable, kWall, kFloor};
  for (int type : order) {
    engine::Sprite* piece = furniturePiece(type);
    if (!piece || !piece->getParent()) continue;
    const engine::Vec2 p = piece->getParent()->convertToNodeSpace(touch->getLocation());
    if (!piece->getBoundingBox().containsPoint(p)) continue;
    longPressArmed = true;
    runAction(
        engine::Sequence::create(engine::DelayTime::create(longPressDelay),
                                 engine::CallFunc::create([this, type] { openFurnitureEditing(type); })));
    return;
  }
}

// The long press's action: editing of `type` opens, in eight steps.
void RoomLayer::openFurnitureEditing(int type) {
  // 1-2. Once per press, and never while a panel is open.
  if (!longPressArmed || editMode) return;
  longPressArmed = false;
  // Made first: without its panel, editing could never be closed again (the move button sleeps).
  engine::RefPtr<FurnitureLayer> panel(furniturePanelMaker ? furniturePanelMaker() : nullptr);
  if (!panel) {
    engine::log(engine::LogLevel::Warning, "house", "the furniture panel cannot be created; no editing");
    return;
  }
  editMode = true;
  editType = type;
  engine::Sprite* piece = furniturePiece(type);
  // 3-4. A movable piece goes back to where it is stored; the piece is highlighted.
  if (piece && type >= kChest) piece->setPosition(shownPosition(*piece, type));
  if (piece) highlightPiece(piece, largePicture(pieceId(type)));
  // 5-6. The move button sleeps; an empty button lies over the bottom band while editing.
  if (auto* move = dynamic_cast<engine::Button*>(getChildByTag(kMoveButtonTag))) move->setTouchEnabled(false);
  const float W = engine::Director::instance().getVisibleSize().width;
  engine::Button* band = engine::Button::create();
  band->setContentSize({W, kEditBandHeight});
  band->setTag(kEditBandTag);
  band->setPosition(0, 0);
  addChild(band);
  // 7. The panel of the type's owned pieces.
  furniturePanel = panel;
  furniturePanel->setDelegate(this);
  furniturePanel->setFurnitureType(type);
  furniturePanel->setPosition(engine::Director::instance().getVisibleOrigin());
  addChild(furniturePanel.get());
  // 8.
  AudioManager::getInstance()->playSe(AudioManager::SE_05);
}

// A second sprite of the piece's picture drawn additively over it, as its child.
void RoomLayer::highlightPiece(engine::Sprite* piece, const std::string& picture) {
  engine::Sprite* glow = engine::Sprite::create(picture);
  if (!glow) return;
  const engine::Size size = piece->getContentSize();
  glow->setPosition(size.width / 2, size.height / 2);
  glow->setBlendMode(engine::BlendMode::Additive);
  piece->addChild(glow);
  piece->setCascadeOpacityEnabled(true);
  piece->setCascadeColorEnabled(true);
  piece->setColor({255, 255, 255});
}

std::int32_t RoomLayer::pieceId(int type) const {
  GameData* data = GameData::getInstance();
  switch (type) {
    case kWall: return data->getWallId();
    case kChest: return data->getChestId();
    case kAttachment: return data->getAttachmentId();
    case kTable: return data->getTableId();
    default: return data->getFloorId();
  }
}

// While a piece is edited it stands at its stored position; otherwise the five pieces carry no
// children (that clears an editing highlight).
void RoomLayer::keepFurnitureInPlace() {
  if (editMode) {
    if (editType >= kChest)
      if (engine::Sprite* piece = furniturePiece(editType))
        piece->setPosition(shownPosition(*piece, editType));
    return;
  }
  for (int type = kFloor; type <= kTable; ++type)
    if (engine::Sprite* piece = furniturePiece(type); piece && piece->getChildrenCount() > 0)
      piece->removeAllChildren();
}

// The panel's choice: the piece shows the chosen picture with a fresh highlight and the id is
// stored. A movable piece's box is made again for the new picture's size, so that visitors meet
// what they see.
void RoomLayer::furnitureLayerSelect(int type, int id) {
  const int t = (type >= kWall && type <= kTable) ? type : kFloor;
  GameData* data = GameData::getInstance();
  if (engine::Sprite* piece = furniturePiece(t)) {
    piece->removeAllChildren();
    piece->setTexture(largePicture(id));
    highlightPiece(piece, largePicture(id));
    if (engine::PhysicsWorld* physics = t >= kChest ? world() : nullptr) {
      physics->removeBody(physics->bodyOf(piece));
      physics->addBox(piece, piece->getContentSize(), furnitureBody());
    }
  }
  switch (t) {
    case kWall: data->setWallId(id); break;
    case kChest: data->setChestId(id); break;
    case kAttachment: data->setAttachmentId(id); break;
    case kTable: data->setTableId(id); break;
    default: data->setFloorId(id); break;
  }
  if (data->getTutoStep() > 14) data->save_db();
}

// The panel has closed: editing ends, the buttons wake and everything is saved.
void RoomLayer::furnitureLayerClose() {
  buttonsEnabled = true;
  editMode = false;
  furniturePanel.reset();
  if (auto* move = dynamic_cast<engine::Button*>(getChildByTag(kMoveButtonTag))) move->setTouchEnabled(true);
  removeChildByTag(kEditBandTag);
  GameData* data = GameData::getInstance();
  if (data->getTutoStep() > 14) data->save_db();
}
