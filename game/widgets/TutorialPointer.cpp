/*
 * Turns a node into a world-space point, stands the pointer's fingertip on such a point, and reads
 * the tip back from a placed pointer. placeFingertip makes the tip the anchor, so the pointer's
 * position is the tip however the picture is flipped. fingertipOf works through the same flip
 * cases on the world box, so the two must change together.
 */
#include "widgets/TutorialPointer.h"

#include "engine/director.h"
#include "engine/node.h"
#include "engine/sprite.h"

engine::Vec2 tutorialPointOn(const engine::Node* target, engine::Vec2 offset, engine::Vec2 fallback) {
  if (!target || !target->getParent()) return fallback;
  const float scale = target->getScale();
  return target->getParent()->convertToWorldSpace(target->getPosition() +
                                                  engine::Vec2(offset.x * scale, offset.y * scale));
}

engine::Vec2 tutorialPointAtCentre(const engine::Node* target, engine::Vec2 fallback) {
  if (!target || !target->getParent()) return fallback;
  const engine::Rect box = target->getWorldBoundingBox();
  return {box.midX(), box.midY()};
}

void placeFingertip(engine::Sprite* pointer, engine::Vec2 point) {
  if (!pointer) return;
  const engine::Size size = pointer->getContentSize();
  // The anchor is a fraction of the size, so a picture without one is only moved.
  if (size.width <= 0 || size.height <= 0) {
    pointer->setPosition(point);
    return;
  }
  const float W = engine::Director::instance().getVisibleSize().width;
  const float reach = (size.width - kFingertipInPicture.x) * pointer->getScaleX();
  const float drop = (size.height - kFingertipInPicture.y) * pointer->getScaleY();
  // For a picture 100 points wide at scale 1, reach is 100 − 14 = 86; on a 640-point screen a tip
  // at x = 560 gives 646, so the hand is mirrored.
  const bool mirrored = point.x + reach > W;
  const bool fromAbove = point.y - drop < 0;
  pointer->setFlippedX(mirrored);
  pointer->setFlippedY(fromAbove);
  // The anchor counts from the bottom-left and flipping swaps the tip's side: in a 100 × 80
  // picture the tip is at (14, 74) unflipped and at (86, 6) flipped both ways.
  const float tipX = mirrored ? size.width - kFingertipInPicture.x : kFingertipInPicture.x;
  const float tipY = fromAbove ? kFingertipInPicture.y : size.height - kFingertipInPicture.y;
  pointer->setAnchorPoint({tipX / size.width, tipY / size.height});
  pointer->setPosition(point);
}

engine::Vec2 fingertipOf(const engine::Sprite* pointer) {
  if (!pointer) return {};
  const engine::Rect box = pointer->getWorldBoundingBox();
  const engine::Size size = pointer->getContentSize();
  // Dividing the world box by the content size also takes in the parents' scale; an empty size
  // uses 1 to avoid a division by zero.
  const float sx = size.width > 0 ? box.size.width / size.width : 1;
  const float sy = size.height > 0 ? box.size.height / size.height : 1;
  const float x = pointer->isFlippedX() ? box.maxX() - kFingertipInPicture.x * sx
                                        : box.minX() + kFingertipInPicture.x * sx;
  const float y = pointer->isFlippedY() ? box.minY() + kFingertipInPicture.y * sy
                                        : box.maxY() - kFingertipInPicture.y * sy;
  return {x, y};
}
