#include "widgets/TutorialPointer.h"

#include "engine/node.h"

engine::Vec2 tutorialPointOn(const engine::Node* target, engine::Vec2 offset, engine::Vec2 fallback) {
  if (!target || !target->getParent()) return fallback;
  const float scale = target->getScale();
  return target->getParent()->convertToWorldSpace(target->getPosition() +
                                                  engine::Vec2(offset.x * scale, offset.y * scale));
}
