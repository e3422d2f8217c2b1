// The furniture of the house: the five pieces in use, the bodies of chest, table and attachment,
// the long press that opens furniture editing, and the editing mode's frame work.
//
// NOT BUILT YET: the furniture panel (FurnitureLayer) and what its reports do. The long press
// reaches openFurnitureEditing, the one seam through which editing opens; until the panel lands
// it logs and changes nothing, so the house stays as it was.
#include <cstdio>

#include "data/GameData.h"
#include "engine/actions.h"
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
    piece->setPosition(storedPosition(type));
    piece->setTexture(largePicture(id));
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
    runAction(engine::Sequence::create(engine::DelayTime::create(longPressDelay), engine::CallFunc::create([this, type] {
      if (!longPressArmed || editMode) return;
      openFurnitureEditing(type);
    })));
    return;
  }
}

// NOT BUILT YET: highlighting the piece, locking the move button and opening the furniture
// panel for `type`. The long press is disarmed so that it fires once per press.
void RoomLayer::openFurnitureEditing(int type) {
  longPressArmed = false;
  std::fprintf(stderr, "house: furniture editing of type %d is not built yet\n", type);
}

// While a piece is edited it stands at its stored position; otherwise the five pieces carry no
// children (that clears an editing highlight).
void RoomLayer::keepFurnitureInPlace() {
  if (editMode) {
    if (editType >= kChest)
      if (engine::Sprite* piece = furniturePiece(editType)) piece->setPosition(storedPosition(editType));
    return;
  }
  for (int type = kFloor; type <= kTable; ++type)
    if (engine::Sprite* piece = furniturePiece(type); piece && piece->getChildrenCount() > 0)
      piece->removeAllChildren();
}

// NOT BUILT YET: the panel's reports (showing the chosen piece, saving, ending editing).
void RoomLayer::furnitureLayerSelect(int, int) {}
void RoomLayer::furnitureLayerClose() {}
